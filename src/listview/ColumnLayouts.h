#pragma once

#include <array>

// The two column layouts of the item list. Categories 1 to 4 (files and
// folders) show the file layout, which is also the layout at start; 5 and 6
// (drives) show the drive layout.
enum class ColumnLayout { File, Drive };
enum class ColumnAlign { Left, Right };

struct ColumnSpec {
    const char* title;
    ColumnAlign align;
};

inline constexpr int kListColumnCount = 5;
// Every column is inserted this wide; a fill sizes them afterwards.
inline constexpr int kInitialColumnWidth = 100;

const std::array<ColumnSpec, kListColumnCount>& ColumnsOf(ColumnLayout layout);

// The layout that shows for a value of m_nLayout: 0 to 4 the file layout,
// 5 and 6 the drive layout.
ColumnLayout LayoutShowing(int nLayout);

// What filling a category view does to the columns: whether the five columns
// are replaced by the other layout's, and the new m_nLayout. Only categories
// 1 to 6 change anything.
struct LayoutStep {
    bool switchColumns = false;
    int nLayout = 0;
};
LayoutStep LayoutForCategory(int nLayout, int category);
