/*
 * Builds the list of paths that items must keep away from: the cleaned data and socket folders,
 * the daemon's binary, and the bin, data and skins folders of an install found from either the
 * binary or the data folder. OwnBinary reads the binary's path from /proc/self/exe.
 */
#include "daemon/GuardedPaths.h"

#include <system_error>

namespace {

bool IsFolder(const std::filesystem::path& path)
{
    std::error_code error;
    // An error, such as a missing path, counts as not a folder.
    return std::filesystem::is_directory(path, error);
}

// The normal form without a trailing slash, so that its name can be read.
std::filesystem::path Clean(const std::filesystem::path& path)
{
    std::filesystem::path normal = path.lexically_normal();
    // For "/var/lib/ostrel/", lexically_normal keeps the trailing slash and an empty file name, so
    // the parent "/var/lib/ostrel" is taken instead; "/" stays as it is.
    if (!normal.has_filename() && normal.has_parent_path() && normal != normal.root_path())
        normal = normal.parent_path();
    return normal;
}

void AddInstall(const std::filesystem::path& root, std::vector<std::string>& guarded)
{
    for (const char* folder : {"bin", "data", "skins"})
        guarded.push_back((root / folder).string());
}

} // namespace

std::vector<std::string> GuardedPaths(const std::filesystem::path& dataFolder, const std::filesystem::path& socketFolder,
                                      const std::filesystem::path& binary)
{
    const std::filesystem::path data = Clean(dataFolder);
    std::vector<std::string> guarded = {data.string(), Clean(socketFolder).string()};
    if (!binary.empty()) {
        guarded.push_back(binary.string());
        const std::filesystem::path folder = binary.parent_path();
        // For "/opt/x/bin/ostreld" the install root is "/opt/x", which guards /opt/x/bin,
        // /opt/x/data and /opt/x/skins.
        if (folder.filename() == "bin")
            AddInstall(folder.parent_path(), guarded);
    }
    const std::filesystem::path parent = data.parent_path();
    // A data folder such as "/opt/x/data" counts as part of an install only when a bin or skins
    // folder exists beside it. When both this rule and the binary's find the same install, its
    // folders appear twice in the list.
    if (data.filename() == "data" && (IsFolder(parent / "bin") || IsFolder(parent / "skins")))
        AddInstall(parent, guarded);
    return guarded;
}

std::filesystem::path OwnBinary()
{
    std::error_code error;
    const auto binary = std::filesystem::read_symlink("/proc/self/exe", error);
    // A link that cannot be read gives an empty path, which GuardedPaths treats as no binary.
    return error ? std::filesystem::path() : binary;
}
