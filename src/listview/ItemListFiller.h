#pragma once

#include "platform/DriveMap.h"
#include "platform/FolderEntries.h"
#include "store/ItemList.h"

#include <QString>

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

class CSortListCtrl;

// What the fill needs from the rest of the program.
struct ItemListSources {
    // The daemon's state of an item (the State column: "Protected" for 0,
    // "Pause" otherwise).
    std::function<ItemState(ItemCategory, const ProtectedItem&)> stateOf;
    // Removes from protection an item that no longer exists. When the daemon
    // agrees it removes every entry with the item's path from its list, which
    // may be the list being walked.
    std::function<void(std::string_view path, ItemCategory)> removeItem;
    // The entries of a folder the program cannot read itself, from the
    // daemon; nothing when the daemon does not answer them.
    std::function<std::optional<std::vector<FolderEntry>>(std::string_view windowsFolder)> daemonEntries;
    // Tells the user that a row could not be inserted.
    std::function<void()> insertFailed;
};

// Fills the item list with the items of a category (the category view) or
// the entries of a folder (the folder-content view). Rows carry item data
// 10 x row + kind: 0 drive, 1 folder, 2 file, 3 subfolder, 4 "..".
class ItemListFiller {
public:
    enum Kind { KindDrive = 0, KindFolder = 1, KindFile = 2, KindSubfolder = 3, KindParent = 4 };

    ItemListFiller(CSortListCtrl& list, const DriveMap& drives, ItemListSources sources);

    // The category view of category 1 to 6; any other value empties the list
    // and leaves the columns. Items that no longer exist (the system says so:
    // not a permission or I/O error, not an offline drive) are removed from
    // protection and get no row.
    void FillCategoryView(int category, const ItemLists& lists);

    // The entries of one folder ("D:\DATA\" or "D:\"), ".." on row 0, the
    // entries in the file system's order from row 1, each with the opened
    // item's State text. A folder that cannot be read at all shows ".." alone.
    void FillFolderView(std::string_view windowsFolder, const QString& viewState);

private:
    // What became of one item: a row, a row that could not be inserted (the
    // user was told), or nothing because the item no longer exists.
    enum class RowOutcome { Made, Failed, Missing };

    void ApplyLayout(int category);
    RowOutcome AddCategoryRow(int row, ItemCategory category, const ProtectedItem& item);
    RowOutcome AddFolderRow(int row, const ProtectedItem& item, const QString& state);
    RowOutcome AddFileRow(int row, const ProtectedItem& item, const QString& state);
    RowOutcome AddDriveRow(int row, const ProtectedItem& item, const QString& state);
    void RemoveMissing(std::size_t& index, const ItemList& list, const ProtectedItem& item, std::string_view path,
                       ItemCategory category);
    std::optional<std::vector<FolderEntry>> EntriesOf(std::string_view windowsFolder);
    bool AddEntryRow(int row, std::string_view windowsFolder, const FolderEntry& entry, const QString& viewState);
    int InsertRow(int row, const QString& text, int iconIndex);
    void SetTimeAndSize(int row, const PathStatus& status, bool withSize);

    CSortListCtrl& m_list;
    const DriveMap& m_drives;
    ItemListSources m_sources;
};
