/*
 * Turns a path typed on the command line into an ItemTarget: its kind and the Windows-form path
 * the daemon lists. A path is in Windows form when it is a bare letter or starts with a letter and
 * a colon; any other path is a host path, made absolute and translated to Windows form through the
 * drive map. ResolveExisting stats the path to choose drive, folder or file, and ResolveListed
 * falls back on the path's shape for items gone from disk. The remaining functions name categories
 * and map listed items back to host paths.
 */
#include "ItemTarget.h"

#include "CtlFailure.h"
#include "platform/PathTranslation.h"
#include "protocol/AsciiCase.h"

#include <sys/stat.h>

namespace {

bool IsWindowsForm(std::string_view path)
{
    // A single letter counts as Windows form, so a relative host path "x" names drive X.
    if (path.empty() || !IsAsciiLetter(path[0]))
        return false;
    return path.size() == 1 || path[1] == ':';
}

// "D", "D:" and "D:\" name a drive.
bool IsDriveName(std::string_view path)
{
    // Called only after IsWindowsForm, so a length of one is always a letter.
    return path.size() == 1 || (path.size() == 2 && path[1] == ':') || (path.size() == 3 && path.substr(1) == ":\\");
}

std::string AbsoluteHostPath(std::string_view given)
{
    // Resolved against the working directory and normalised lexically, with no symlinks followed.
    std::filesystem::path path = std::filesystem::absolute(std::filesystem::path(given)).lexically_normal();
    std::string text = path.string();
    // "/srv/x/." normalises to "/srv/x/"; keep one form without the slash.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

// The letter of the drive whose root is exactly this host path.
std::optional<char> DriveWithRoot(const DriveMap& drives, const std::string& host)
{
    for (const DriveMapping& drive : drives.Drives()) {
        // The comparison is exact, so the path must equal a mapped root byte for byte.
        if (drive.root == host)
            return drive.letter;
    }
    return std::nullopt;
}

ItemTarget Drive(const DriveMap& drives, char letter)
{
    letter = ToAsciiUpper(letter);
    // A letter missing from the drive map is a usage error.
    if (!drives.RootOf(letter))
        throw CtlFailure(kExitUsage, std::string("there is no drive ") + letter + ": in the drive map");
    return {ItemKind::Drive, std::string(1, letter)};
}

std::string WithBackslash(std::string path)
{
    // Folder paths end in exactly one backslash; an empty path becomes "\".
    if (path.empty() || path.back() != '\\')
        path += '\\';
    return path;
}

// The Windows form and the host path of a path given either way.
struct BothForms {
    std::string windows;
    std::string host;
};

BothForms Translate(const DriveMap& drives, std::string_view given)
{
    if (IsWindowsForm(given)) {
        TranslatedPath host = ToHostPath(drives, given);
        // A failed translation carries its own error text, which is passed on with the given path.
        if (!host.Ok())
            throw CtlFailure(kExitUsage, std::string(given) + ": " + host.error);
        return {std::string(given), host.path};
    }
    const std::string host = AbsoluteHostPath(given);
    TranslatedPath windows = ToWindowsPath(drives, host);
    if (!windows.Ok())
        throw CtlFailure(kExitUsage, std::string(given) + ": " + windows.error);
    return {windows.path, host};
}

} // namespace

ItemTarget ResolveExisting(const DriveMap& drives, std::string_view given)
{
    if (given.empty())
        throw CtlFailure(kExitUsage, "an empty path names nothing");
    // A drive name is settled here, before any translation or stat.
    if (IsWindowsForm(given) && IsDriveName(given))
        return Drive(drives, given[0]);
    if (!IsWindowsForm(given)) {
        // A host path equal to a mapped drive root names that drive, not a folder.
        if (const auto letter = DriveWithRoot(drives, AbsoluteHostPath(given)))
            return Drive(drives, *letter);
    }
    BothForms forms = Translate(drives, given);
    struct stat status {};
    // stat follows symlinks, so a link to a folder resolves as a folder.
    if (::stat(forms.host.c_str(), &status) != 0)
        throw CtlFailure(kExitUsage, std::string(given) + ": no such file or folder");
    if (S_ISDIR(status.st_mode))
        return {ItemKind::Folder, WithBackslash(std::move(forms.windows))};
    // A non-folder given with a trailing backslash is rejected rather than treated as a file.
    if (forms.windows.ends_with('\\'))
        throw CtlFailure(kExitUsage, std::string(given) + ": not a folder");
    return {ItemKind::File, std::move(forms.windows)};
}

std::vector<ItemTarget> ResolveListed(const DriveMap& drives, std::string_view given)
{
    if (given.empty())
        throw CtlFailure(kExitUsage, "an empty path names nothing");
    if (IsWindowsForm(given) && IsDriveName(given))
        return {{ItemKind::Drive, std::string(1, ToAsciiUpper(given[0]))}};
    // Taken from the given text before resolution, since only the text remains to go by once the
    // path is gone.
    const bool folderForm = given.ends_with('\\') || given.ends_with('/');
    try {
        return {ResolveExisting(drives, given)};
    } catch (const CtlFailure&) {
        // Gone from the disk: the path alone must tell the item.
    }
    BothForms forms = Translate(drives, given);
    if (folderForm)
        return {{ItemKind::Folder, WithBackslash(std::move(forms.windows))}};
    // Without a trailing slash the item could be either kind, so both go back; ListedItems keeps
    // whichever are listed.
    return {{ItemKind::File, forms.windows}, {ItemKind::Folder, WithBackslash(forms.windows)}};
}

std::vector<ItemCategory> CategoriesOf(ItemKind kind, bool write, bool full)
{
    // Neither flag means both categories; AddOne sets write itself, so it never reaches this case.
    if (!write && !full)
        write = full = true;
    std::vector<ItemCategory> categories;
    switch (kind) {
    case ItemKind::Folder:
        if (write) categories.push_back(WriteFolder);
        if (full) categories.push_back(FullFolder);
        break;
    case ItemKind::File:
        if (write) categories.push_back(WriteFile);
        if (full) categories.push_back(FullFile);
        break;
    case ItemKind::Drive:
        if (write) categories.push_back(WriteDrive);
        if (full) categories.push_back(FullDrive);
        break;
    }
    return categories;
}

ItemKind KindOf(ItemCategory category)
{
    if (IsFolderCategory(category))
        return ItemKind::Folder;
    // Any category that is neither folder nor file is taken as a drive.
    return IsFileCategory(category) ? ItemKind::File : ItemKind::Drive;
}

std::string KindName(ItemKind kind)
{
    switch (kind) {
    case ItemKind::Folder:
        return "folder";
    case ItemKind::File:
        return "file";
    case ItemKind::Drive:
        return "drive";
    }
    // Reached only by a value outside the three kinds, which gives an empty name.
    return "";
}

std::string CategoryName(ItemCategory category)
{
    // A full folder category reads "full-folder", a write drive category "write-drive".
    return std::string(IsFullCategory(category) ? "full-" : "write-") + KindName(KindOf(category));
}

std::string HostPathOf(const DriveMap& drives, ItemCategory category, std::string_view path)
{
    if (IsDriveCategory(category)) {
        // A drive item is named by its first letter; an empty path or an unmapped letter gives an
        // empty host path.
        const auto root = path.empty() ? std::nullopt : drives.RootOf(ToAsciiUpper(path[0]));
        return root ? root->string() : "";
    }
    TranslatedPath host = ToHostPath(drives, path);
    return host.Ok() ? host.path : "";
}
