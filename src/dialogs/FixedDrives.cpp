#include "dialogs/FixedDrives.h"

#include <cctype>
#include <fstream>
#include <string>
#include <system_error>

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

namespace {

// The Windows drive types other than fixed.
constexpr int kDriveNoRootDir = 1;
constexpr int kDriveRemovable = 2;
constexpr int kDriveRemote = 4;
constexpr int kDriveCdRom = 5;
constexpr int kDriveRamDisk = 6;

// Filesystem magic numbers (statfs f_type).
constexpr long kTmpfs = 0x01021994;
constexpr long kRamfs = 0x858458f6;
constexpr long kNfs = 0x6969;
constexpr long kSmb = 0x517B;
constexpr long kCifs = 0xFF534D42;
constexpr long kSmb2 = 0xFE534D42;
constexpr long kIso9660 = 0x9660;
constexpr long kUdf = 0x15013346;

int TypeOfFilesystem(long type)
{
    switch (type) {
    case kTmpfs:
    case kRamfs:
        return kDriveRamDisk;
    case kNfs:
    case kSmb:
    case kCifs:
    case kSmb2:
        return kDriveRemote;
    case kIso9660:
    case kUdf:
        return kDriveCdRom;
    default:
        return kDriveFixed;
    }
}

// The block device's removable flag in sysfs; a partition carries it on its
// disk, one folder up.
bool IsRemovableDevice(dev_t device)
{
    const std::string folder =
        "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
    for (const char* flag : {"/removable", "/../removable"}) {
        std::ifstream file(folder + flag);
        char value = '0';
        if (file >> value)
            return value == '1';
    }
    return false;
}

int DriveTypeOf(const DriveMap& drives, char letter)
{
    const auto root = drives.RootOf(letter);
    struct stat status {};
    struct statfs filesystem {};
    if (!root || ::stat(root->c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        ::statfs(root->c_str(), &filesystem) != 0)
        return kDriveNoRootDir;
    const int type = TypeOfFilesystem(static_cast<long>(filesystem.f_type));
    if (type == kDriveFixed && IsRemovableDevice(status.st_dev))
        return kDriveRemovable;
    return type;
}

// udev writes "\x20" for a blank and other unsafe bytes in label link names.
std::string DecodeLabel(const std::string& name)
{
    std::string label;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const bool escaped = i + 3 < name.size() && name[i] == '\\' && name[i + 1] == 'x' &&
                             std::isxdigit(static_cast<unsigned char>(name[i + 2])) != 0 &&
                             std::isxdigit(static_cast<unsigned char>(name[i + 3])) != 0;
        if (escaped) {
            label += static_cast<char>(std::stoi(name.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            label += name[i];
        }
    }
    return label;
}

std::string VolumeLabelOf(const DriveMap& drives, char letter)
{
    const auto root = drives.RootOf(letter);
    struct stat rootStatus {};
    if (!root || ::stat(root->c_str(), &rootStatus) != 0)
        return {};
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/disk/by-label", error)) {
        struct stat device {};
        if (::stat(entry.path().c_str(), &device) == 0 && S_ISBLK(device.st_mode) && device.st_rdev == rootStatus.st_dev)
            return DecodeLabel(entry.path().filename().string());
    }
    return {};
}

} // namespace

DriveQueries DriveQueriesOf(const DriveMap& drives)
{
    return {[drives](char letter) { return DriveTypeOf(drives, letter); },
            [drives](char letter) { return VolumeLabelOf(drives, letter); }};
}

std::vector<FixedDrive> FixedDrivesOf(const DriveMap& drives)
{
    std::vector<char> letters;
    for (const DriveMapping& drive : drives.Drives())
        letters.push_back(drive.letter);
    return CollectFixedDrives(letters, DriveQueriesOf(drives));
}
