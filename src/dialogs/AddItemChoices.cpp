/*
 * Turns the add dialog's category and browser picks into the comma-joined Windows paths it stores,
 * with an error text whenever a pick cannot be expressed.
 */
#include "dialogs/AddItemChoices.h"

#include "platform/PathTranslation.h"

#include <filesystem>

namespace {

std::string Unrepresentable(std::string_view hostPath, std::string_view reason)
{
    // The host path is quoted and the reason follows after a space.
    std::string error = "\"";
    error.append(hostPath).append("\" ").append(reason);
    return error;
}

} // namespace

CategoryChoice ChoiceForCategory(int category)
{
    switch (category) {
    case 1:
        return {ItemTypeFolder, true, false};
    case 2:
        return {ItemTypeFolder, false, true};
    case 3:
        return {ItemTypeFile, true, false};
    case 4:
        return {ItemTypeFile, false, true};
    case 5:
        return {ItemTypeDrive, false, true};
    case 6:
        return {ItemTypeDrive, true, false};
    default:
        // Any other category gives NoItemType with both toggles off.
        return {};
    }
}

std::string JoinPaths(const std::vector<std::string>& paths)
{
    std::string joined;
    // {"A", "B"} becomes "A,B", and an empty list gives an empty text.
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (i > 0)
            joined += ',';
        joined += paths[i];
    }
    return joined;
}

BrowsedPath SelectedFilesText(const DriveMap& drives, const std::vector<std::string>& hostFiles)
{
    std::vector<std::string> windowsPaths;
    windowsPaths.reserve(hostFiles.size());
    for (const std::string& host : hostFiles) {
        TranslatedPath translated = ToWindowsPath(drives, host);
        // The first file that fails ends the loop, and paths already translated are dropped.
        if (!translated.Ok())
            return {"", translated.error};
        // The file text is taken apart at its commas when the items are added.
        if (translated.path.find(',') != std::string::npos)
            return {"", Unrepresentable(host, "holds a comma, which a list of chosen files cannot carry")};
        windowsPaths.push_back(std::move(translated.path));
    }
    // An empty file list succeeds with an empty path.
    return {JoinPaths(windowsPaths), ""};
}

BrowsedPath SelectedFolderText(const DriveMap& drives, std::string_view hostFolder)
{
    std::string folder = std::filesystem::path(hostFolder).lexically_normal().string();
    // lexically_normal keeps a trailing slash: "/data/x/./y/" becomes "/data/x/y/", which is
    // trimmed to "/data/x/y", while a lone "/" stays as it is.
    if (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    TranslatedPath translated = ToWindowsPath(drives, folder);
    if (!translated.Ok())
        return {"", translated.error};
    return {std::move(translated.path), ""};
}

std::string FolderBrowserStart(const DriveMap& drives)
{
    const auto root = drives.RootOf('C');
    return root ? root->string() : std::string("/");
}
