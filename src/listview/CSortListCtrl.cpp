/*
 * Sets up the item list as a flat tree view over an ItemListModel, with single selection of whole
 * rows and its own skin header. The sort state is kept in the public m_nSortColumn and
 * m_bSortAscending. Header clicks reach OnColumnClick, which picks the direction and passes it
 * through SortByColumn to the model. SetSkinCursor forwards one cursor to both the view's keeper
 * and the header.
 */
#include "listview/CSortListCtrl.h"

#include "listview/CSkinHeaderCtrl.h"
#include "listview/CursorKeeper.h"

#include <QItemSelectionModel>

CSortListCtrl::CSortListCtrl(QWidget* parent)
    : QTreeView(parent),
      m_pModel(new ItemListModel(this)),
      m_pHeader(new CSkinHeaderCtrl(this)),
      m_pCursorKeeper(new CursorKeeper(this))
{
    setHeader(m_pHeader);
    setModel(m_pModel);
    // The model draws its icons from m_fileInfo's image list, so the icon indices that FileInfo
    // lookups return are indices into that list.
    m_pModel->SetImageList(&m_fileInfo.ImageList());
    // Report mode: flat rows of columns.
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    // The view's own sorting stays off (it would also make the header
    // unclickable); header clicks sort through OnColumnClick.
    setSortingEnabled(false);
    m_pHeader->setSectionsClickable(true);
    setFrameShape(QFrame::StyledPanel);
    SetColumns(ColumnLayout::File);
    connect(m_pHeader, &QHeaderView::sectionClicked, this, [this](int column) { OnColumnClick(column); });
    m_pCursorKeeper->Watch(this);
    m_pCursorKeeper->Watch(viewport());
}

void CSortListCtrl::SetColumns(ColumnLayout layout)
{
    m_pModel->SetColumns(layout);
    for (int column = 0; column < kListColumnCount; ++column)
        setColumnWidth(column, kInitialColumnWidth);
}

void CSortListCtrl::OnColumnClick(int column)
{
    // A new column always starts ascending and the same column flips. For example, if the last
    // sort was column 2 ascending, clicking 2 gives descending, and clicking 3 then gives
    // ascending.
    const bool ascending = column != m_nSortColumn || !m_bSortAscending;
    SortByColumn(column, ascending);
}

void CSortListCtrl::SortByColumn(int column, bool ascending)
{
    m_nSortColumn = column;
    m_bSortAscending = ascending ? 1 : 0;
    m_pModel->SortByColumn(column, ascending);
}

void CSortListCtrl::SetSkinCursor(const QCursor& cursor)
{
    m_hCursor = cursor;
    m_pCursorKeeper->SetCursor(cursor);
    m_pHeader->SetSkinCursor(cursor);
}

int CSortListCtrl::SelectedRow() const
{
    // selectedRows gives no promised row order, so the smallest row is taken.
    const QModelIndexList rows = selectionModel()->selectedRows();
    int first = -1;
    for (const QModelIndex& index : rows)
        if (first < 0 || index.row() < first)
            first = index.row();
    return first;
}

int CSortListCtrl::SelectionMark() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

void CSortListCtrl::SelectRow(int row)
{
    // Any row outside the model, -1 included, clears the selection but leaves the current index
    // alone.
    if (row < 0 || row >= m_pModel->RowCount()) {
        clearSelection();
        return;
    }
    const QModelIndex index = m_pModel->index(row, 0);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void CSortListCtrl::AutoSizeColumns(int first, int last)
{
    // last is capped at the column count, so (0, 9) sizes columns 0 to 4, and first greater than
    // last sizes none.
    for (int column = first; column <= last && column < kListColumnCount; ++column)
        resizeColumnToContents(column);
}
