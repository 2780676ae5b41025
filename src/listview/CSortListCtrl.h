#pragma once

#include "listview/ColumnLayouts.h"
#include "listview/ItemListModel.h"
#include "listview/ShellFileInfo.h"

#include <QCursor>
#include <QTreeView>

#include <cstdint>

class CSkinHeaderCtrl;
class CursorKeeper;

// The item list in report mode: five columns, single selection, whole rows
// selected, rows of our own model. Clicking a header sorts by that column, a
// second click on it flips the direction. The program cursor stays over the
// list and its header.
class CSortListCtrl : public QTreeView {
    Q_OBJECT

public:
    explicit CSortListCtrl(QWidget* parent = nullptr);

    ItemListModel& Model() { return *m_pModel; }
    const ItemListModel& Model() const { return *m_pModel; }
    CSkinHeaderCtrl& Header() const { return *m_pHeader; }
    // The icons and type names of the rows; the list shares its image list.
    ShellFileInfo& FileInfo() { return m_fileInfo; }

    // Replaces the five columns by those of a layout, each 100 pixels wide.
    void SetColumns(ColumnLayout layout);

    // A header click on column k.
    void OnColumnClick(int column);
    void SortByColumn(int column, bool ascending);

    void SetSkinCursor(const QCursor& cursor);

    // The first selected row, or -1.
    int SelectedRow() const;
    // The row that single selection starts from (the current row), or -1.
    int SelectionMark() const;
    void SelectRow(int row);
    // Sets columns first..last to the wider of their header text and their
    // contents. The contents are measured the way the view measures them: the
    // rows in sight and at most the header's resize precision (1000 rows by
    // default) around them, never every row of a 100,000-row folder.
    void AutoSizeColumns(int first, int last);

    // The column layout showing: 0 at start (the file layout), else the
    // category last filled.
    std::int32_t m_nLayout = 0;
    // The column of the last sort; -1 before the first.
    std::int32_t m_nSortColumn = -1;
    std::int32_t m_bSortAscending = 0;
    QCursor m_hCursor{Qt::ArrowCursor};

private:
    ItemListModel* m_pModel;
    CSkinHeaderCtrl* m_pHeader;
    CursorKeeper* m_pCursorKeeper;
    ShellFileInfo m_fileInfo;
};
