#pragma once

#include "platform/DriveMap.h"
#include "protocol/ItemCategory.h"

#include <string>
#include <string_view>
#include <vector>

enum class ItemKind { Folder, File, Drive };

// A path in the form the daemon keeps items in: a folder's Windows path ends
// in a backslash, a file's does not, a drive is its letter alone.
struct ItemTarget {
    ItemKind kind = ItemKind::File;
    std::string path;
};

// Reads a path given on the command line or in a policy: a Windows-form path
// ("C:\DATA\", "D:\", "D") or a host path (made absolute against the working
// folder). The object must exist; its kind is what it is on disk (a drive's
// root, or a letter, is the drive). Throws CtlFailure (usage) with a one-line
// reason otherwise.
ItemTarget ResolveExisting(const DriveMap& drives, std::string_view given);

// The forms an item named by the path may be listed under, for remove,
// pause and resume, where the object may be gone from the disk: its kind when
// it exists or the path tells it, else both a file and a folder.
std::vector<ItemTarget> ResolveListed(const DriveMap& drives, std::string_view given);

// The categories of a kind: write, full, or both when neither is asked.
std::vector<ItemCategory> CategoriesOf(ItemKind kind, bool write, bool full);
ItemKind KindOf(ItemCategory category);

// "write-folder", "full-file", ...
std::string CategoryName(ItemCategory category);
// "folder", "file", "drive".
std::string KindName(ItemKind kind);
// The host path an item stands for, or "" when the drive map has no place
// for it.
std::string HostPathOf(const DriveMap& drives, ItemCategory category, std::string_view path);
