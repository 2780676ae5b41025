#pragma once

#include "platform/FolderEntries.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

// The entries of a folder below an item's root, in the order the file system
// returns them. The part below the root is resolved inside the root only:
// a symbolic link or ".." anywhere in it fails the listing, so a swapped link
// cannot lead the daemon out of the item. Names and status only, never
// contents. None when the folder cannot be opened or read.
std::optional<std::vector<FolderEntry>> ListFolderBelow(const std::filesystem::path& root,
                                                        std::string_view relative);
