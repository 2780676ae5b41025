#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// One line of /proc/self/mountinfo.
struct MountEntry {
    int id = 0;
    int parent = 0;
    dev_t device = 0;
    std::string root;        // the folder of the filesystem mounted here
    std::string mountPoint;
    std::string options;     // per-mount options
    std::string fsType;
    std::string source;
};

// The mounts of this process's mount namespace.
class MountTable {
public:
    // Parses mountinfo text; lines that do not parse are left out.
    static std::vector<MountEntry> Parse(std::string_view text);

    // Reads /proc/self/mountinfo.
    static std::vector<MountEntry> ReadOwn();

    // Undoes the octal escapes (\040 and the like) of mountinfo fields.
    static std::string Unescape(std::string_view field);

    // The mount visible at `mountPoint` (the last one mounted there), or nullptr.
    static const MountEntry* Find(const std::vector<MountEntry>& mounts, std::string_view mountPoint);
};
