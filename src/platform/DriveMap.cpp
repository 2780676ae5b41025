/*
 * Builds the drive table from the letter-named symbolic links in a folder, turning each target
 * into a normalised absolute root. Roots are looked up by letter in either case.
 */
#include "platform/DriveMap.h"

#include "platform/Sysroot.h"
#include "protocol/AsciiCase.h"

#include <algorithm>
#include <string>
#include <system_error>

namespace {

bool IsDriveLinkName(const std::string& name)
{
    // Exactly a letter followed by a colon, such as "d:".
    return name.size() == 2 && name[1] == ':' && IsAsciiLetter(name[0]);
}

std::filesystem::path NormalRoot(const std::filesystem::path& folder, const std::filesystem::path& target)
{
    // Example: with folder /x/dosdevices, the target ../drive_c/ gives /x/drive_c/, and the
    // trailing slash is then cut to give /x/drive_c. The root "/" stays as it is.
    std::filesystem::path root = (target.is_absolute() ? target : folder / target).lexically_normal();
    if (root != root.root_path() && !root.has_filename())
        root = root.parent_path();
    return root;
}

} // namespace

DriveMap::DriveMap(std::vector<DriveMapping> drives) : m_drives(std::move(drives))
{
    std::sort(m_drives.begin(), m_drives.end(),
              [](const DriveMapping& a, const DriveMapping& b) { return a.letter < b.letter; });
}

DriveMap DriveMap::Load()
{
    return LoadFrom(DriveMapFolder());
}

DriveMap DriveMap::LoadFrom(const std::filesystem::path& folder)
{
    std::vector<DriveMapping> drives;
    std::error_code error;
    // The error-code form ends the loop on a missing folder instead of throwing.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (!IsDriveLinkName(name) || !entry.is_symlink(error))
            continue;
        const auto target = std::filesystem::read_symlink(entry.path(), error);
        if (error || target.empty())
            continue;
        drives.push_back({ToAsciiUpper(name[0]), NormalRoot(folder, target)});
    }
    // When no usable link is found, C: maps to /.
    if (drives.empty())
        drives.push_back({'C', "/"});
    return DriveMap(std::move(drives));
}

std::optional<std::filesystem::path> DriveMap::RootOf(char letter) const
{
    // Lowercase letters find the same drive.
    const char upper = ToAsciiUpper(letter);
    for (const auto& drive : m_drives)
        if (drive.letter == upper)
            return drive.root;
    return std::nullopt;
}

std::filesystem::path DriveMapFolder()
{
    return SysrootPath("etc/ostrel/dosdevices");
}
