/*
 * Keeps the list's rows in a vector of Row records and shows them to Qt views as a flat table of
 * kListColumnCount columns. Writers go through the row API (InsertRow, SetText, SetSortNumber,
 * SetItemData), which checks bounds and, outside a fill, sends the matching insert or dataChanged
 * signal. Between BeginFill and EndFill rowCount reports 0, so no per-row signal is needed.
 * SortByColumn sorts row indices instead of rows, then ApplyOrder moves each row once and remaps
 * the persistent indices. Header titles and alignment come from the current ColumnLayout.
 */
#include "listview/ItemListModel.h"

#include "listview/SortCompare.h"

#include <algorithm>
#include <numeric>

ItemListModel::ItemListModel(QObject* parent) : QAbstractTableModel(parent) {}

void ItemListModel::SetImageList(const QList<QIcon>* images)
{
    m_pImages = images;
}

void ItemListModel::SetColumns(ColumnLayout layout)
{
    m_layout = layout;
    // Every column's title and alignment depend on the layout, so all sections are announced as
    // changed; the rows themselves stay as they are.
    emit headerDataChanged(Qt::Horizontal, 0, kListColumnCount - 1);
}

void ItemListModel::Clear()
{
    // During a fill the views already see zero rows, so clearing needs no reset of its own.
    if (m_bFilling) {
        m_rows.clear();
        return;
    }
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void ItemListModel::BeginFill()
{
    // A second BeginFill does nothing; fills do not nest, so one EndFill ends them.
    if (m_bFilling)
        return;
    // The views see an empty list until the fill ends, so that anything
    // shown meanwhile (a message box of the fill) finds the model consistent.
    beginResetModel();
    // The flag flips inside the reset, so once it ends rowCount reports 0, however many rows
    // m_rows still holds.
    m_bFilling = true;
    endResetModel();
}

void ItemListModel::EndFill()
{
    if (!m_bFilling)
        return;
    // Flipping back inside a reset makes the views re-read every row at once, for example 100,000
    // appended rows in one reset instead of 100,000 insert signals.
    beginResetModel();
    m_bFilling = false;
    endResetModel();
}

bool ItemListModel::InsertRow(int row, const QString& text, int iconIndex)
{
    // row may equal RowCount() (an append), but once the list holds m_nMaxRows rows every insert
    // fails: with a maximum of 3 and 3 rows, any insert returns false.
    if (row < 0 || row > RowCount() || RowCount() >= m_nMaxRows)
        return false;
    Row made;
    made.texts[0] = text;
    made.iconIndex = iconIndex;
    // Outside a fill the views see the rows, so the insert is bracketed by beginInsertRows and
    // endInsertRows; inside a fill no signal is sent.
    if (!m_bFilling)
        beginInsertRows(QModelIndex(), row, row);
    m_rows.insert(m_rows.begin() + row, std::move(made));
    if (!m_bFilling)
        endInsertRows();
    return true;
}

bool ItemListModel::AppendRow(const QString& text, int iconIndex)
{
    return InsertRow(RowCount(), text, iconIndex);
}

bool ItemListModel::SetText(int row, int column, const QString& text)
{
    if (!IsValidCell(row, column))
        return false;
    m_rows[static_cast<std::size_t>(row)].texts[static_cast<std::size_t>(column)] = text;
    if (!m_bFilling)
        emit dataChanged(index(row, column), index(row, column), {Qt::DisplayRole});
    return true;
}

bool ItemListModel::SetSortNumber(int row, int column, std::uint64_t number)
{
    if (!IsValidCell(row, column))
        return false;
    Row& target = m_rows[static_cast<std::size_t>(row)];
    target.numbers[static_cast<std::size_t>(column)] = number;
    // Sets bit column of the mask so sorting knows this cell has a number: column 2 sets bit value
    // 4. No signal follows, since the number is never displayed.
    target.numberMask = static_cast<std::uint8_t>(target.numberMask | (1u << column));
    return true;
}

bool ItemListModel::SetItemData(int row, std::int64_t itemData)
{
    if (row < 0 || row >= RowCount())
        return false;
    m_rows[static_cast<std::size_t>(row)].itemData = itemData;
    return true;
}

QString ItemListModel::Text(int row, int column) const
{
    if (!IsValidCell(row, column))
        return {};
    return m_rows[static_cast<std::size_t>(row)].texts[static_cast<std::size_t>(column)];
}

std::int64_t ItemListModel::ItemData(int row) const
{
    if (row < 0 || row >= RowCount())
        return -1;
    return m_rows[static_cast<std::size_t>(row)].itemData;
}

int ItemListModel::IconIndex(int row) const
{
    if (row < 0 || row >= RowCount())
        return -1;
    return m_rows[static_cast<std::size_t>(row)].iconIndex;
}

int ItemListModel::FindByItemData(std::int64_t itemData) const
{
    // A linear search; when several rows share the item data, the first one wins.
    const auto found = std::find_if(m_rows.begin(), m_rows.end(),
                                    [itemData](const Row& row) { return row.itemData == itemData; });
    return found == m_rows.end() ? -1 : static_cast<int>(found - m_rows.begin());
}

void ItemListModel::SortByColumn(int column, bool ascending)
{
    if (column < 0 || column >= kListColumnCount)
        return;
    const std::size_t col = static_cast<std::size_t>(column);
    const std::uint8_t bit = static_cast<std::uint8_t>(1u << column);
    // Builds a row's SortCell on demand; its text is a view into the row's QString, which stays
    // valid because m_rows does not change until ApplyOrder.
    auto cellOf = [this, col, bit](int row) {
        const Row& source = m_rows[static_cast<std::size_t>(row)];
        return SortCell{source.texts[col], (source.numberMask & bit) != 0, source.numbers[col],
                        IsParentName(source.texts[0])};
    };
    // Sorting indices means each comparison moves no Row; order[k] ends up as the old row that
    // goes to position k.
    std::vector<int> order(m_rows.size());
    std::iota(order.begin(), order.end(), 0);
    // A stable sort keeps tied cells in their present order, so the order of an earlier sort
    // survives among ties.
    std::stable_sort(order.begin(), order.end(), [&cellOf, ascending](int first, int second) {
        return CompareCells(cellOf(first), cellOf(second), ascending) < 0;
    });
    ApplyOrder(order);
}

void ItemListModel::ApplyOrder(const std::vector<int>& order)
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<Row> sorted;
    sorted.reserve(m_rows.size());
    // newRowOf maps old rows to new ones: with order {2,0,1}, old row 2 becomes row 0, old row 0
    // becomes row 1 and old row 1 becomes row 2.
    std::vector<int> newRowOf(m_rows.size());
    for (std::size_t position = 0; position < order.size(); ++position) {
        sorted.push_back(std::move(m_rows[static_cast<std::size_t>(order[position])]));
        newRowOf[static_cast<std::size_t>(order[position])] = static_cast<int>(position);
    }
    m_rows = std::move(sorted);
    // The selection and the current row follow their rows.
    const QModelIndexList persistent = persistentIndexList();
    QModelIndexList moved;
    moved.reserve(persistent.size());
    for (const QModelIndex& old : persistent)
        moved.append(index(newRowOf[static_cast<std::size_t>(old.row())], old.column()));
    changePersistentIndexList(persistent, moved);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int ItemListModel::rowCount(const QModelIndex& parent) const
{
    return (parent.isValid() || m_bFilling) ? 0 : RowCount();
}

int ItemListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kListColumnCount;
}

QVariant ItemListModel::data(const QModelIndex& index, int role) const
{
    // rowCount() is 0 during a fill, so views get no data for rows that exist but are not yet
    // shown.
    if (!index.isValid() || index.row() >= rowCount() || !IsValidCell(index.row(), index.column()))
        return {};
    const Row& row = m_rows[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return row.texts[static_cast<std::size_t>(index.column())];
    case Qt::DecorationRole:
        // An icon appears only in column 0, and only when the row's index falls inside the shared
        // image list; -1 shows none.
        if (index.column() == 0 && m_pImages != nullptr && row.iconIndex >= 0 && row.iconIndex < m_pImages->size())
            return m_pImages->at(row.iconIndex);
        return {};
    case Qt::TextAlignmentRole:
        return (AlignmentOf(index.column()) | Qt::AlignVCenter).toInt();
    default:
        return {};
    }
}

QVariant ItemListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= kListColumnCount)
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromLatin1(ColumnsOf(m_layout)[static_cast<std::size_t>(section)].title);
    if (role == Qt::TextAlignmentRole)
        return (AlignmentOf(section) | Qt::AlignVCenter).toInt();
    return {};
}

bool ItemListModel::IsValidCell(int row, int column) const
{
    return row >= 0 && row < RowCount() && column >= 0 && column < kListColumnCount;
}

Qt::Alignment ItemListModel::AlignmentOf(int column) const
{
    return ColumnsOf(m_layout)[static_cast<std::size_t>(column)].align == ColumnAlign::Right ? Qt::AlignRight
                                                                                              : Qt::AlignLeft;
}
