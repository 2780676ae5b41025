#pragma once

#include "protocol/FolderEntry.h"

#include <cstdint>
#include <filesystem>
#include <vector>

// A folder's entries in the file system's own order, without "." and "..";
// error is 0 or the errno that stopped the listing.
struct FolderListing {
    int error = 0;
    std::vector<FolderEntry> entries;
};

FolderListing ListFolder(const std::filesystem::path& hostFolder);
// The same for a folder already open for reading; the descriptor is taken
// over and closed.
FolderListing ListOpenFolder(int folderFd);

// The status of one path, not following a last symbolic link.
struct PathStatus {
    int error = 0;
    bool isFolder = false;
    std::uint64_t size = 0;
    std::int64_t lastWrite = kUnknownTime;

    bool Ok() const { return error == 0; }
    // Only "does not exist" counts as missing: a path that cannot be looked
    // at (permission, I/O, an offline target) is still there.
    bool Missing() const;
};

PathStatus StatusOf(const std::filesystem::path& hostPath);
// The same, following symbolic links (a drive's root may be one).
PathStatus StatusOfTarget(const std::filesystem::path& hostPath);

// ENOENT and ENOTDIR: the system says the path does not exist.
bool IsMissingError(int error);
