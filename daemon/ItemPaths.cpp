/*
 * Checks item paths: whether their text has the form the category requires, which drive letter
 * they name, and whether the named object exists on the host. Drive items resolve through the
 * drive map to a root folder, while other items are first translated to host paths. Filesystem
 * errors count as absence rather than throwing.
 */
#include "daemon/ItemPaths.h"

#include "platform/PathTranslation.h"
#include "protocol/AsciiCase.h"

#include <filesystem>
#include <system_error>

namespace {

bool IsFolder(const std::filesystem::path& path)
{
    // The error_code overload makes a failed query return false instead of throwing.
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

bool IsPresentNonFolder(const std::filesystem::path& path)
{
    std::error_code error;
    // A missing or unreadable path sets the error or a not-found status, and so counts as absent.
    const auto status = std::filesystem::status(path, error);
    return !error && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

} // namespace

bool HasItemForm(ItemCategory category, std::string_view path)
{
    if (IsDriveCategory(category))
        return DriveLetterOf(path, false).has_value();
    if (path.empty())
        return false;
    const bool endsInBackslash = path.back() == '\\';
    return IsFolderCategory(category) ? endsInBackslash : !endsInBackslash;
}

bool IsShortDriveRootFolder(ItemCategory category, std::string_view path)
{
    return IsFolderCategory(category) && path.size() == 3 && DriveLetterOf(path, true).has_value();
}

std::optional<char> DriveLetterOf(std::string_view path, bool rootAllowed)
{
    const bool isLetter = path.size() == 1;
    const bool isRoot = rootAllowed && path.size() == 3 && path[1] == ':' && path[2] == '\\';
    // Checking the length first keeps an empty path from reaching path[0]; "D:" matches neither
    // form and gives none.
    if ((!isLetter && !isRoot) || !IsAsciiLetter(path[0]))
        return std::nullopt;
    return ToAsciiUpper(path[0]);
}

std::optional<std::filesystem::path> DriveRootOf(const DriveMap& drives, std::string_view path)
{
    const auto letter = DriveLetterOf(path, false);
    return letter ? drives.RootOf(*letter) : std::nullopt;
}

bool ExistsOnDisk(const DriveMap& drives, ItemCategory category, std::string_view path)
{
    if (IsDriveCategory(category)) {
        const auto root = DriveRootOf(drives, path);
        return root && IsFolder(*root);
    }
    const TranslatedPath host = ToHostPath(drives, path);
    // An untranslatable path counts as absent.
    if (!host.Ok())
        return false;
    return IsFolderCategory(category) ? IsFolder(host.path) : IsPresentNonFolder(host.path);
}
