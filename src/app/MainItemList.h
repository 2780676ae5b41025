#pragma once

#include "listview/ItemListFiller.h"
#include "store/ItemList.h"

#include <QString>

#include <functional>
#include <string>

class CSortListCtrl;

// What the main window's item list asks of the rest of the window.
struct MainItemListHooks {
    // Brings the in-memory item states in line with the daemon's before a
    // category is shown.
    std::function<void()> syncStates;
    // RemoveItem, the daemon's folder entries and the insert failure message;
    // the states come from the item lists themselves.
    ItemListSources sources;
    // The category of the tree's selected item (0 for no category).
    std::function<int()> selectedCategory;
    // A double-click on a file row: starts the release worker.
    std::function<void()> startRelease;
};

// The right-hand side of the main window: the category view of the tree's
// selection or the contents of a protected folder, and the moves between
// them on double-clicks. The view state (m_strViewRoot and friends) lives
// here; a nonempty m_strViewRoot means a folder-content view is showing.
class MainItemList {
public:
    MainItemList(CSortListCtrl& list, const ItemLists& lists, MainItemListHooks hooks);

    void FillCategoryView(int category);
    void FillFolderView(const std::string& folder);
    // A new tree selection: the category view of its item data.
    void OnTreeSelChanged(int category);
    void OnListDblClk();

    bool IsFolderView() const { return !m_strViewRoot.empty(); }
    CSortListCtrl& List() const { return m_list; }
    // The row acted on by the commands, or -1.
    int SelectedRow() const;
    std::string RowText(int row, int column) const;
    void SetRowText(int row, int column, const QString& text);
    int RowCount() const;

    std::string m_strViewRoot;
    std::string m_strViewFolder;
    std::string m_strViewState;

private:
    void OpenParent();

    CSortListCtrl& m_list;
    const ItemLists& m_lists;
    MainItemListHooks m_hooks;
};

// The column that shows an item's State.
constexpr int kStateColumn = 4;
