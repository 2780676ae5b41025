#pragma once

#include <QStringView>

#include <cstdint>

// One row's cell of the column being sorted: its text, and the number behind
// it where the column shows a quantity (a file size, a drive's space), and
// whether the row is the parent entry ".." (its Name), whatever the column.
struct SortCell {
    QStringView text;
    bool hasNumber = false;
    std::uint64_t number = 0;
    bool isParent = false;
};

// Whether a row's Name makes it the parent entry.
bool IsParentName(QStringView name);

// Compares two rows' cells of the sorted column: negative, 0 or positive.
// The parent entry ".." stays on top whatever the column and direction. Two cells with numbers compare as
// numbers; otherwise a cell without a number (an empty size or space) comes
// first, and texts compare without regard to case, then lower case before
// upper case as the tie-break. Descending flips all but the ".." rule.
int CompareCells(const SortCell& first, const SortCell& second, bool ascending);

// The text comparison alone.
int CompareTexts(QStringView first, QStringView second);
