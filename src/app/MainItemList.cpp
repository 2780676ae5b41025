/*
 * Keeps the main window's right-hand list in one of two views: a category view, filled after the
 * states are synced with the daemon, or a folder view under an opened drive or folder item.
 * Double-clicks move between them, and OpenParent steps back up. Each fill loads the drive map
 * afresh and hands the rows to an ItemListFiller. The three view strings are the state these moves
 * share.
 */
#include "app/MainItemList.h"

#include "listview/CSortListCtrl.h"
#include "platform/DriveMap.h"
#include "protocol/AsciiCase.h"

MainItemList::MainItemList(CSortListCtrl& list, const ItemLists& lists, MainItemListHooks hooks)
    : m_list(list), m_lists(lists), m_hooks(std::move(hooks))
{
    // Row states are read from each item's own State(), replacing whatever stateOf the hooks
    // passed in.
    m_hooks.sources.stateOf = [](ItemCategory, const ProtectedItem& item) { return item.State(); };
}

void MainItemList::FillCategoryView(int category)
{
    // Clearing the root makes IsFolderView false. States are synced only for a valid category.
    m_strViewFolder.clear();
    m_strViewRoot.clear();
    if (IsValidCategory(category) && m_hooks.syncStates)
        m_hooks.syncStates();
    // The drive map is read again for every fill: drives come and go.
    const DriveMap drives = DriveMap::Load();
    ItemListFiller(m_list, drives, m_hooks.sources).FillCategoryView(category, m_lists);
}

void MainItemList::FillFolderView(const std::string& folder)
{
    const DriveMap drives = DriveMap::Load();
    ItemListFiller(m_list, drives, m_hooks.sources)
        .FillFolderView(folder, QString::fromStdString(m_strViewState));
}

void MainItemList::OnTreeSelChanged(int category)
{
    m_strViewState.clear();
    FillCategoryView(category);
}

void MainItemList::OnListDblClk()
{
    const int row = m_list.SelectedRow();
    if (row < 0)
        return;
    // The last decimal digit of the row's item data picks the row's kind; a digit matching no kind
    // does nothing.
    switch (m_list.Model().ItemData(row) % 10) {
    case ItemListFiller::KindDrive:
    case ItemListFiller::KindFolder:
        m_strViewRoot = RowText(row, 0);
        m_strViewFolder = m_strViewRoot;
        // The opened item's State text is kept and handed to every later folder fill under this
        // root.
        m_strViewState = RowText(row, kStateColumn);
        FillFolderView(m_strViewFolder);
        break;
    case ItemListFiller::KindFile:
        if (m_hooks.startRelease)
            m_hooks.startRelease();
        break;
    case ItemListFiller::KindSubfolder:
        m_strViewFolder = RowText(row, 0);
        FillFolderView(m_strViewFolder);
        break;
    case ItemListFiller::KindParent:
        OpenParent();
        break;
    default:
        break;
    }
}

// ".." goes up one folder, and from the opened item back to its category.
void MainItemList::OpenParent()
{
    if (EqualsIgnoringAsciiCase(m_strViewFolder, m_strViewRoot)) {
        m_strViewState.clear();
        FillCategoryView(m_hooks.selectedCategory ? m_hooks.selectedCategory() : 0);
        return;
    }
    if (!m_strViewFolder.empty())
        m_strViewFolder.pop_back();
    m_strViewFolder.erase(m_strViewFolder.rfind('\\') + 1);
    FillFolderView(m_strViewFolder);
}

int MainItemList::SelectedRow() const
{
    return m_list.SelectedRow();
}

std::string MainItemList::RowText(int row, int column) const
{
    return m_list.Model().Text(row, column).toStdString();
}

void MainItemList::SetRowText(int row, int column, const QString& text)
{
    m_list.Model().SetText(row, column, text);
}

int MainItemList::RowCount() const
{
    return m_list.Model().RowCount();
}
