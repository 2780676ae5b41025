#pragma once

#include "protocol/ItemCategory.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The one list of what the system itself needs, so that no item can stop the
// machine from booting or running: protecting them would be re-applied at the
// next boot, before any desktop starts.
struct SystemFolderList {
    // No full protection of anything that contains or lies inside these:
    // usr, bin, sbin, lib*, etc, boot, var/lib/dpkg and the running kernel's
    // module folders. Write protection stays allowed (hardening /etc or a
    // folder under /usr against change is a real use).
    std::vector<std::string> system;
    // No protection at all of anything that contains or lies inside these:
    // the kernel's virtual filesystems and the run-time folders (proc, sys,
    // dev, run, dev/shm).
    std::vector<std::string> runtime;
    // The machine's root: every folder directly below it whose name starts
    // with "lib" (lib, lib32, lib64, libx32, ...) counts as a system folder,
    // whenever it was made.
    std::string root;

    // The list for a machine whose root is `root` ("/" but in tests).
    static SystemFolderList For(const std::filesystem::path& root);

    // Nothing when the opened object (`fd`, whose true path is `path`) may
    // be protected with the category, else why not. Also refuses every
    // object on a kernel virtual filesystem (proc, sysfs, cgroup, ...),
    // wherever it is mounted.
    std::optional<std::string> Refusal(ItemCategory category, int fd, const std::string& path) const;
};
