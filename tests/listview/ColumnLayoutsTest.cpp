#include "listview/ColumnLayouts.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ColumnLayouts, FileAndDriveColumns)
{
    struct Expected {
        const char* title;
        ColumnAlign align;
    };
    const Expected file[] = {{"Name", ColumnAlign::Left}, {"Size", ColumnAlign::Right}, {"Type", ColumnAlign::Left},
                             {"Modified Time", ColumnAlign::Left}, {"State", ColumnAlign::Left}};
    const Expected drive[] = {{"Name", ColumnAlign::Left}, {"Type", ColumnAlign::Right},
                              {"Total Space", ColumnAlign::Left}, {"Free Space", ColumnAlign::Left},
                              {"State", ColumnAlign::Left}};
    for (int column = 0; column < kListColumnCount; ++column) {
        const auto index = static_cast<std::size_t>(column);
        EXPECT_EQ(std::string(ColumnsOf(ColumnLayout::File)[index].title), file[column].title);
        EXPECT_EQ(ColumnsOf(ColumnLayout::File)[index].align, file[column].align) << column;
        EXPECT_EQ(std::string(ColumnsOf(ColumnLayout::Drive)[index].title), drive[column].title);
        EXPECT_EQ(ColumnsOf(ColumnLayout::Drive)[index].align, drive[column].align) << column;
    }
    for (int nLayout : {0, 1, 2, 3, 4})
        EXPECT_EQ(LayoutShowing(nLayout), ColumnLayout::File) << nLayout;
    for (int nLayout : {5, 6})
        EXPECT_EQ(LayoutShowing(nLayout), ColumnLayout::Drive) << nLayout;
}

TEST(ColumnLayouts, CategoriesSwitchTheLayoutOnlyWhenTheOtherOneShows)
{
    // A sequence of tree selections from start-up, with what each does.
    struct Step {
        int category;
        bool switchColumns;
        int nLayout;
    };
    const Step steps[] = {
        {5, true, 5},  // a drive category right after start-up
        {6, false, 6}, // the other drive category keeps the drive layout
        {0, false, 6}, // the root: columns and layout stay
        {3, true, 3},  // back to a file category
        {1, false, 1}, // another file category keeps the file layout
        {2, false, 2}, {4, false, 4},
        {7, false, 4}, // no category
        {6, true, 6},  {-1, false, 6}, {2, true, 2},
    };
    int nLayout = 0;
    for (const Step& step : steps) {
        const LayoutStep result = LayoutForCategory(nLayout, step.category);
        EXPECT_EQ(result.switchColumns, step.switchColumns) << "category " << step.category << " from " << nLayout;
        EXPECT_EQ(result.nLayout, step.nLayout) << "category " << step.category << " from " << nLayout;
        nLayout = result.nLayout;
    }
}

} // namespace
