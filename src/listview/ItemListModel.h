#pragma once

#include "listview/ColumnLayouts.h"

#include <QAbstractTableModel>
#include <QIcon>
#include <QList>
#include <QString>

#include <array>
#include <climits>
#include <cstdint>
#include <vector>

// The rows of the item list: five texts, an icon index into a shared image
// list, the row's item data (10 x row + kind) and, per column, an optional
// number to sort by. A row costs its texts and a few integers, so a folder of
// 100,000 entries fills and sorts quickly. Between BeginFill and EndFill the
// views see an empty list and no signal per row; EndFill shows the rows in
// one reset. The row API (RowCount, Text, ...) always sees every row.
class ItemListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit ItemListModel(QObject* parent = nullptr);

    // The icons the rows' indices point into; shared, not owned.
    void SetImageList(const QList<QIcon>* images);
    void SetColumns(ColumnLayout layout);
    ColumnLayout Columns() const { return m_layout; }

    void Clear();
    void BeginFill();
    void EndFill();

    // Inserts a row at 0 .. RowCount(); false when the row cannot be made.
    bool InsertRow(int row, const QString& text, int iconIndex);
    bool AppendRow(const QString& text, int iconIndex);
    bool SetText(int row, int column, const QString& text);
    // The number the column sorts this row by.
    bool SetSortNumber(int row, int column, std::uint64_t number);
    bool SetItemData(int row, std::int64_t itemData);

    QString Text(int row, int column) const;
    // -1 for a row that does not exist.
    std::int64_t ItemData(int row) const;
    int IconIndex(int row) const;
    int RowCount() const { return static_cast<int>(m_rows.size()); }
    // The row with that item data, or -1.
    int FindByItemData(std::int64_t itemData) const;

    // A stable sort of the rows by one column (see CompareCells).
    void SortByColumn(int column, bool ascending);

    // The most rows the list holds; inserting beyond it fails.
    void SetMaxRows(int maxRows) { m_nMaxRows = maxRows; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct Row {
        std::array<QString, kListColumnCount> texts;
        std::array<std::uint64_t, kListColumnCount> numbers{};
        std::uint8_t numberMask = 0; // bit c: column c has a number
        int iconIndex = -1;
        std::int64_t itemData = 0;
    };

    bool IsValidCell(int row, int column) const;
    Qt::Alignment AlignmentOf(int column) const;
    void ApplyOrder(const std::vector<int>& order);

    std::vector<Row> m_rows;
    const QList<QIcon>* m_pImages = nullptr;
    ColumnLayout m_layout = ColumnLayout::File;
    int m_nMaxRows = INT_MAX;
    bool m_bFilling = false;
};
