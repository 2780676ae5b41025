/*
 * Holds the titles and alignments of the file and drive column layouts. From the stored m_nLayout
 * and a category, it decides whether filling that category must swap the columns.
 */
#include "listview/ColumnLayouts.h"

namespace {

constexpr std::array<ColumnSpec, kListColumnCount> kFileColumns{{
    {"Name", ColumnAlign::Left},
    {"Size", ColumnAlign::Right},
    {"Type", ColumnAlign::Left},
    {"Modified Time", ColumnAlign::Left},
    {"State", ColumnAlign::Left},
}};

constexpr std::array<ColumnSpec, kListColumnCount> kDriveColumns{{
    {"Name", ColumnAlign::Left},
    {"Type", ColumnAlign::Right},
    {"Total Space", ColumnAlign::Left},
    {"Free Space", ColumnAlign::Left},
    {"State", ColumnAlign::Left},
}};

bool IsDriveCategory(int category) { return category == 5 || category == 6; }
bool IsFileOrFolderCategory(int category) { return category >= 1 && category <= 4; }

} // namespace

const std::array<ColumnSpec, kListColumnCount>& ColumnsOf(ColumnLayout layout)
{
    return layout == ColumnLayout::Drive ? kDriveColumns : kFileColumns;
}

ColumnLayout LayoutShowing(int nLayout)
{
    return (nLayout == 5 || nLayout == 6) ? ColumnLayout::Drive : ColumnLayout::File;
}

LayoutStep LayoutForCategory(int nLayout, int category)
{
    // Any other category, 0 included, leaves both the columns and m_nLayout as they were.
    if (!IsDriveCategory(category) && !IsFileOrFolderCategory(category))
        return {false, nLayout};
    const ColumnLayout showing = LayoutShowing(nLayout);
    // Starting at 0, category 5 switches and stores 5; then 6 stores 6 without switching; then 2
    // switches back and stores 2.
    const bool switchColumns = (IsFileOrFolderCategory(category) && showing == ColumnLayout::Drive) ||
                               (IsDriveCategory(category) && showing == ColumnLayout::File);
    return {switchColumns, category};
}
