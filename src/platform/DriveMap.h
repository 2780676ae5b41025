#pragma once

#include <filesystem>
#include <optional>
#include <vector>

// One drive letter and the host folder that is its root.
struct DriveMapping {
    char letter; // 'A' to 'Z'
    std::filesystem::path root; // absolute, lexically normal, no trailing slash except "/"
};

// The drives of the machine: symbolic links named "c:", "d:", ... in
// <sysroot>/etc/ostrel/dosdevices/, each pointing at its root. Without any
// link, C: is "/".
class DriveMap {
public:
    explicit DriveMap(std::vector<DriveMapping> drives);

    static DriveMap Load();
    static DriveMap LoadFrom(const std::filesystem::path& folder);

    // Sorted by letter.
    const std::vector<DriveMapping>& Drives() const { return m_drives; }
    std::optional<std::filesystem::path> RootOf(char letter) const;

private:
    std::vector<DriveMapping> m_drives;
};

std::filesystem::path DriveMapFolder();
