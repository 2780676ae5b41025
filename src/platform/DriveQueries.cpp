/*
 * Answers drive-type, free-space and label queries for a drive letter. Most queries go from the
 * DriveMap root, made canonical, to the mount that holds it in /proc/self/mountinfo. From there
 * they read the device's sysfs removable flag or its udev by-label link. The parsing and matching
 * steps take their input as arguments, so they work on any mountinfo text or folder.
 */
#include "platform/DriveQueries.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

namespace {

// Splits at single spaces; mountinfo never has empty fields.
std::vector<std::string_view> Fields(std::string_view line)
{
    // Example: "a b c" gives three fields, while two spaces in a row would give an empty field.
    std::vector<std::string_view> fields;
    while (!line.empty()) {
        const std::size_t space = line.find(' ');
        fields.push_back(line.substr(0, space));
        if (space == std::string_view::npos)
            break;
        line.remove_prefix(space + 1);
    }
    return fields;
}

bool IsOctalDigit(char c) { return c >= '0' && c <= '7'; }

// The kernel writes space, tab, newline and backslash in paths as "\ooo".
std::string DecodeOctalEscapes(std::string_view text)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        // All three digits must be present and octal. Example: "\040" gives 4 * 8 + 0 = 32, a
        // space.
        if (text[index] == '\\' && index + 3 < text.size() && IsOctalDigit(text[index + 1]) &&
            IsOctalDigit(text[index + 2]) && IsOctalDigit(text[index + 3])) {
            decoded.push_back(static_cast<char>((text[index + 1] - '0') * 64 + (text[index + 2] - '0') * 8 +
                                                (text[index + 3] - '0')));
            // Together with the loop's increment, this skips the whole four-character escape.
            index += 3;
        } else {
            decoded.push_back(text[index]);
        }
    }
    return decoded;
}

bool ParseDevice(std::string_view field, unsigned& major, unsigned& minor)
{
    const std::size_t colon = field.find(':');
    if (colon == std::string_view::npos)
        return false;
    const char* begin = field.data();
    const auto first = std::from_chars(begin, begin + colon, major);
    const auto second = std::from_chars(begin + colon + 1, begin + field.size(), minor);
    // Each number must fill its whole side of the colon: "8:1" gives 8 and 1, while "8:" and
    // "8:1x" fail.
    return first.ec == std::errc() && second.ec == std::errc() && first.ptr == begin + colon &&
           second.ptr == begin + field.size();
}

std::optional<DriveMount> ParseMountLine(std::string_view line)
{
    const std::vector<std::string_view> fields = Fields(line);
    // id parent major:minor root mount-point options [optional...] - type source super-options
    const auto separator = std::find(fields.begin(), fields.end(), std::string_view("-"));
    // A line needs at least six fields before the first "-" and both a type and a source after it;
    // shorter lines are dropped.
    if (fields.size() < 6 || separator == fields.end() || std::distance(separator, fields.end()) < 3 ||
        std::distance(fields.begin(), separator) < 6)
        return std::nullopt;
    DriveMount entry;
    if (!ParseDevice(fields[2], entry.major, entry.minor))
        return std::nullopt;
    // Field 3, the root inside the filesystem, is not used.
    entry.mountPoint = DecodeOctalEscapes(fields[4]);
    entry.fsType = DecodeOctalEscapes(*(separator + 1));
    entry.source = DecodeOctalEscapes(*(separator + 2));
    return entry;
}

// Matches whole path components: "/mnt" holds "/mnt/x" but not "/mntx", and "/" holds every path.
bool IsPathPrefix(const std::string& prefix, const std::string& path)
{
    if (prefix == "/")
        return true;
    return path.compare(0, prefix.size(), prefix) == 0 && (path.size() == prefix.size() || path[prefix.size()] == '/');
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool IsNetworkFileSystem(std::string_view fsType)
{
    static constexpr std::string_view kNetwork[] = {
        "nfs",   "nfs4",     "cifs",      "smb3",      "smbfs",     "ncpfs",        "afs",
        "9p",    "ceph",     "fuse.ceph", "glusterfs", "fuse.glusterfs", "sshfs", "fuse.sshfs",
        "davfs", "fuse.davfs2", "lustre", "beegfs",  "gpfs",      "fuse.rclone",
    };
    return std::find(std::begin(kNetwork), std::end(kNetwork), fsType) != std::end(kNetwork);
}

bool IsOpticalDevice(std::string_view source)
{
    // Matches sr0, scd0 and similar device names, as well as the two usual links.
    return StartsWith(source, "/dev/sr") || StartsWith(source, "/dev/scd") || source == "/dev/cdrom" ||
           source == "/dev/dvd";
}

std::string ReadFirstLine(const std::filesystem::path& file)
{
    // A missing or unreadable file gives an empty string.
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// The sysfs flag of a block device, or of the disk that holds the partition.
bool IsRemovableBlockDevice(unsigned major, unsigned minor)
{
    const std::filesystem::path device =
        "/sys/dev/block/" + std::to_string(major) + ":" + std::to_string(minor);
    // The partition's own flag is read first, then the one in its parent folder. The first
    // non-empty value decides, and "1" means removable.
    for (const std::filesystem::path& flag : {device / "removable", device / ".." / "removable"}) {
        const std::string value = ReadFirstLine(flag);
        if (!value.empty())
            return value == "1";
    }
    return false;
}

// The block device named by a mount source, or the mount's own device
// numbers when the source is not a device node.
void BlockDeviceOf(const DriveMount& mount, unsigned& major, unsigned& minor)
{
    major = mount.major;
    minor = mount.minor;
    struct stat status {};
    // Only a source that is a block node under /dev/ replaces the device numbers taken from
    // mountinfo.
    if (StartsWith(mount.source, "/dev/") && ::stat(mount.source.c_str(), &status) == 0 && S_ISBLK(status.st_mode)) {
        major = ::major(status.st_rdev);
        minor = ::minor(status.st_rdev);
    }
}

std::vector<DriveMount> CurrentMounts()
{
    std::ifstream in("/proc/self/mountinfo");
    std::ostringstream text;
    // The whole file is read before parsing begins.
    text << in.rdbuf();
    return ParseMountInfo(text.str());
}

// The canonical root of a drive, or the errno that stops reaching it.
struct DriveRoot {
    int error = 0;
    std::filesystem::path path;
};

DriveRoot ResolveDriveRoot(const DriveMap& drives, char letter)
{
    const auto root = drives.RootOf(letter);
    // An unmapped letter reports ENOENT, which GetDriveType turns into no root directory.
    if (!root)
        return {ENOENT, {}};
    std::error_code error;
    // Resolving links lets the root be compared with mount points as a real path; a missing root
    // fails here.
    std::filesystem::path canonical = std::filesystem::canonical(*root, error);
    if (error)
        return {error.value(), {}};
    return {0, std::move(canonical)};
}

std::optional<DriveMount> MountOfDrive(const DriveMap& drives, char letter)
{
    const DriveRoot root = ResolveDriveRoot(drives, letter);
    if (root.error != 0)
        return std::nullopt;
    return MountHolding(CurrentMounts(), root.path);
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // Returned for any character that is not a hexadecimal digit.
    return -1;
}

// udev writes unsafe bytes of a label as "\xHH".
std::string DecodeUdevEscapes(std::string_view text)
{
    std::string decoded;
    for (std::size_t index = 0; index < text.size(); ++index) {
        // Example: "\x20" gives 2 * 16 + 0 = 32, a space.
        if (text[index] == '\\' && index + 3 < text.size() && text[index + 1] == 'x' &&
            HexValue(text[index + 2]) >= 0 && HexValue(text[index + 3]) >= 0) {
            decoded.push_back(static_cast<char>(HexValue(text[index + 2]) * 16 + HexValue(text[index + 3])));
            index += 3;
        } else {
            decoded.push_back(text[index]);
        }
    }
    return decoded;
}

} // namespace

std::vector<DriveMount> ParseMountInfo(std::string_view text)
{
    std::vector<DriveMount> mounts;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // Lines that do not parse are skipped, and a last line without a newline is still read.
        if (auto entry = ParseMountLine(text.substr(0, end)))
            mounts.push_back(std::move(*entry));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return mounts;
}

std::optional<DriveMount> MountHolding(const std::vector<DriveMount>& mounts, const std::filesystem::path& path)
{
    const std::string target = path.string();
    const DriveMount* best = nullptr;
    for (const DriveMount& mount : mounts) {
        // The longest mount point that holds the path wins, and >= lets a later mount at the same
        // point replace an earlier one. Example: for /home/u with / and /home mounted, /home wins.
        if (IsPathPrefix(mount.mountPoint, target) &&
            (best == nullptr || mount.mountPoint.size() >= best->mountPoint.size()))
            best = &mount;
    }
    if (best == nullptr)
        return std::nullopt;
    return *best;
}

DriveType ClassifyDriveType(std::string_view fsType, std::string_view source, bool removable)
{
    // The checks run in this order, so an iso9660 image on /dev/loop0 counts as a CD-ROM before it
    // could count as fixed.
    if (fsType == "tmpfs" || fsType == "ramfs")
        return DRIVE_RAMDISK;
    if (IsNetworkFileSystem(fsType))
        return DRIVE_REMOTE;
    if (fsType == "iso9660" || IsOpticalDevice(source))
        return DRIVE_CDROM;
    if (StartsWith(source, "/dev/"))
        return removable ? DRIVE_REMOVABLE : DRIVE_FIXED;
    // Sources outside /dev/, such as overlay, stay unknown.
    return DRIVE_UNKNOWN;
}

DriveType GetDriveType(const DriveMap& drives, char letter)
{
    const DriveRoot root = ResolveDriveRoot(drives, letter);
    // A missing path, or a part of it that is not a folder, means there is no root; other errors,
    // such as EACCES, leave the type unknown.
    if (root.error == ENOENT || root.error == ENOTDIR)
        return DRIVE_NO_ROOT_DIR;
    if (root.error != 0)
        return DRIVE_UNKNOWN;
    struct stat status {};
    // The root must exist and must be a folder.
    if (::stat(root.path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return DRIVE_NO_ROOT_DIR;
    const auto mount = MountHolding(CurrentMounts(), root.path);
    if (!mount)
        return DRIVE_UNKNOWN;
    unsigned major = 0;
    unsigned minor = 0;
    BlockDeviceOf(*mount, major, minor);
    // The removable flag is looked up only for sources under /dev/.
    const bool removable = StartsWith(mount->source, "/dev/") && IsRemovableBlockDevice(major, minor);
    return ClassifyDriveType(mount->fsType, mount->source, removable);
}

std::optional<DiskSpace> GetDiskFreeSpace(const DriveMap& drives, char letter)
{
    const auto root = drives.RootOf(letter);
    if (!root)
        return std::nullopt;
    struct statvfs volume {};
    if (::statvfs(root->c_str(), &volume) != 0)
        return std::nullopt;
    // Block counts are in f_frsize units, or in f_bsize units when f_frsize is 0. Example: 1000
    // blocks of 4096 bytes give 4096000 bytes. The free figure uses f_bavail, the blocks open to
    // unprivileged users.
    const std::uint64_t unit = volume.f_frsize != 0 ? volume.f_frsize : volume.f_bsize;
    return DiskSpace{static_cast<std::uint64_t>(volume.f_blocks) * unit,
                     static_cast<std::uint64_t>(volume.f_bavail) * unit};
}

std::string VolumeLabel(const DriveMap& drives, char letter)
{
    const auto mount = MountOfDrive(drives, letter);
    // Only mounts backed by a device have a label here; any other mount gives an empty string.
    if (!mount || !StartsWith(mount->source, "/dev/"))
        return {};
    return LabelOfDevice("/dev/disk/by-label", mount->source);
}

std::string LabelOfDevice(const std::filesystem::path& byLabelFolder, const std::filesystem::path& device)
{
    std::error_code error;
    // Made canonical so that a device named through a link compares equal to the resolved link
    // targets below.
    const std::filesystem::path wanted = std::filesystem::canonical(device, error);
    if (error)
        return {};
    // A missing folder gives no entries and therefore an empty label.
    for (const auto& link : std::filesystem::directory_iterator(byLabelFolder, error)) {
        std::error_code linkError;
        // The first link that resolves to the device names it, and its file name is decoded:
        // "My\x20Disk" becomes "My Disk".
        if (std::filesystem::canonical(link.path(), linkError) == wanted && !linkError)
            return DecodeUdevEscapes(link.path().filename().string());
    }
    return {};
}
