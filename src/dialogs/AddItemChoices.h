#pragma once

#include "platform/DriveMap.h"

#include <string>
#include <string_view>
#include <vector>

// The plain rules of the add item dialog, apart from its widgets.

// Item types, in the order the dialog's buttons are looked at.
enum AddItemType : int {
    NoItemType = 0,
    ItemTypeFile = 1,
    ItemTypeFolder = 2,
    ItemTypeDrive = 3,
};

// What the dialog presses for a preselected category: folders for 1 and 2,
// files for 3 and 4, drives for 5 and 6, with the write toggle for 1, 3, 6
// and the full toggle for 2, 4, 5; nothing for any other value.
struct CategoryChoice {
    AddItemType itemType = NoItemType;
    bool writeProtect = false;
    bool fullProtect = false;

    bool operator==(const CategoryChoice&) const = default;
};
CategoryChoice ChoiceForCategory(int category);

// Paths joined by "," with nothing around them.
std::string JoinPaths(const std::vector<std::string>& paths);

// A choice of the file or folder browser in the program's path form, or the
// message that tells why it has none.
struct BrowsedPath {
    std::string path;
    std::string error;
    bool Ok() const { return error.empty(); }
};

// The chosen host files as one comma-joined text; the first file that has no
// Windows form (on no drive of the map, a backslash in a name, too long) or
// whose form holds a comma, which would split it, makes the whole choice
// fail.
BrowsedPath SelectedFilesText(const DriveMap& drives, const std::vector<std::string>& hostFiles);

// The chosen host folder as the shell gives it: no trailing backslash, except
// for a drive root ("C:\").
BrowsedPath SelectedFolderText(const DriveMap& drives, std::string_view hostFolder);

// The host folder the folder browser opens at: the root of drive C, or "/"
// when the map has no C.
std::string FolderBrowserStart(const DriveMap& drives);
