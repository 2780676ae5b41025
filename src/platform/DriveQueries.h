#pragma once

#include "platform/DriveMap.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The kinds of drive the program tells apart, numbered as the drive type
// codes of the control protocol's world: 0 unknown, 1 no root folder,
// 2 removable, 3 fixed, 4 remote, 5 CD-ROM, 6 RAM disk.
enum DriveType : int {
    DRIVE_UNKNOWN = 0,
    DRIVE_NO_ROOT_DIR = 1,
    DRIVE_REMOVABLE = 2,
    DRIVE_FIXED = 3,
    DRIVE_REMOTE = 4,
    DRIVE_CDROM = 5,
    DRIVE_RAMDISK = 6,
};

// One line of /proc/self/mountinfo, the parts the drive queries need. Named
// apart from the daemon's fuller MountEntry: test programs link both, and one
// name with two layouts would mix their inline code.
struct DriveMount {
    unsigned major = 0;
    unsigned minor = 0;
    std::string mountPoint; // octal escapes decoded
    std::string fsType;
    std::string source; // "/dev/sda1", "server:/export", "tmpfs", ...
};

// The lines of a mountinfo text, in order; malformed lines are skipped.
std::vector<DriveMount> ParseMountInfo(std::string_view text);

// The mount that holds an absolute, canonical path: the one with the longest
// mount point that is a prefix of the path, the later one when a mount point
// is mounted over again.
std::optional<DriveMount> MountHolding(const std::vector<DriveMount>& mounts, const std::filesystem::path& path);

// The drive type of a mount, from its filesystem type, its source and the
// removable flag of its block device.
DriveType ClassifyDriveType(std::string_view fsType, std::string_view source, bool removable);

// The drive type of a drive of the map. A letter without a drive, or a root
// that does not exist, has no root folder.
DriveType GetDriveType(const DriveMap& drives, char letter);

// A drive's size and the space its user may still fill, in bytes.
struct DiskSpace {
    std::uint64_t total = 0;
    std::uint64_t free = 0;
};
std::optional<DiskSpace> GetDiskFreeSpace(const DriveMap& drives, char letter);

// The label of the volume that holds a drive's root, from the links of
// /dev/disk/by-label; empty when it has none.
std::string VolumeLabel(const DriveMap& drives, char letter);

// The label whose link in `byLabelFolder` leads to `device`; empty when none
// does. Link names are decoded from udev's "\xHH" escapes.
std::string LabelOfDevice(const std::filesystem::path& byLabelFolder, const std::filesystem::path& device);
