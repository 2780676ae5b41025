/*
 * Orders the cells of one sorted column: the parent entry first, then numbers, with cells that
 * have no number ahead of those that do, then texts.
 */
#include "listview/SortCompare.h"

namespace {

// Reduces results to -1, 0 or 1, so negating them for a descending sort cannot overflow.
int Sign(int value) { return (value > 0) - (value < 0); }

int CompareNumbers(std::uint64_t first, std::uint64_t second) { return (first > second) - (first < second); }

} // namespace

bool IsParentName(QStringView name)
{
    return name == u"..";
}

int CompareTexts(QStringView first, QStringView second)
{
    const int folded = first.compare(second, Qt::CaseInsensitive);
    if (folded != 0)
        return Sign(folded);
    // Equal but for case: lower case first, as the system's text order has it.
    return Sign(second.compare(first, Qt::CaseSensitive));
}

int CompareCells(const SortCell& first, const SortCell& second, bool ascending)
{
    const bool firstUp = first.isParent;
    const bool secondUp = second.isParent;
    if (firstUp || secondUp)
        return firstUp == secondUp ? 0 : (firstUp ? -1 : 1);
    int result = 0;
    if (first.hasNumber && second.hasNumber)
        result = CompareNumbers(first.number, second.number);
    else if (first.hasNumber != second.hasNumber)
        result = first.hasNumber ? 1 : -1;
    else
        result = CompareTexts(first.text, second.text);
    return ascending ? result : -result;
}
