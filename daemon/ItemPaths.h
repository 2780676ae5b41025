#pragma once

#include "platform/DriveMap.h"
#include "protocol/ItemCategory.h"

#include <filesystem>
#include <optional>
#include <string_view>

// Whether a path has the form its category's kind requires in add and remove
// records: a folder ends in a backslash, a file does not and is not empty, a
// drive is its letter alone.
bool HasItemForm(ItemCategory category, std::string_view path);

// A folder named by its drive root in three characters ("D:\"). A remove
// record cuts such a path to its letter, so that item could never be removed;
// the program names a drive's root folder "D:\\", which reads as the same
// folder everywhere.
bool IsShortDriveRootFolder(ItemCategory category, std::string_view path);

// The drive a path names as its letter ("D", "d") or, when rootAllowed, as its
// root ("D:\"); upper case.
std::optional<char> DriveLetterOf(std::string_view path, bool rootAllowed);

// The root folder of the drive a path names by its letter alone; none when
// the path is not a letter or the drive is not in the map.
std::optional<std::filesystem::path> DriveRootOf(const DriveMap& drives, std::string_view path);

// Whether the object a path names is there: a drive of the map whose root is
// a folder, a folder, or something that is not a folder.
bool ExistsOnDisk(const DriveMap& drives, ItemCategory category, std::string_view path);
