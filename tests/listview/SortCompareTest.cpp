#include "listview/SortCompare.h"

#include <QString>

#include <gtest/gtest.h>

namespace {

SortCell Text(const QString& text)
{
    return SortCell{text, false, 0, false};
}

SortCell Number(const QString& text, std::uint64_t number)
{
    return SortCell{text, true, number, false};
}

// The parent entry's cell in some column: its name "..", or an empty size.
SortCell Parent(const QString& text)
{
    return SortCell{text, false, 0, true};
}

TEST(SortCompare, ParentEntryStaysOnTopInBothDirections)
{
    const QString up = QStringLiteral("..");
    const QString name = QStringLiteral("A.TXT");
    const QString empty;
    EXPECT_TRUE(IsParentName(up));
    EXPECT_FALSE(IsParentName(QStringLiteral("D:\\..\\")));
    EXPECT_FALSE(IsParentName(empty));
    for (bool ascending : {true, false}) {
        EXPECT_LT(CompareCells(Parent(up), Text(name), ascending), 0);
        EXPECT_GT(CompareCells(Text(name), Parent(up), ascending), 0);
        EXPECT_LT(CompareCells(Parent(up), Text(empty), ascending), 0);
        // In the Size column its cell is empty, and it still stays on top.
        EXPECT_LT(CompareCells(Parent(empty), Number(name, 5), ascending), 0);
        EXPECT_GT(CompareCells(Number(name, 5), Parent(empty), ascending), 0);
        EXPECT_EQ(CompareCells(Parent(up), Parent(up), ascending), 0);
    }
}

TEST(SortCompare, NumbersCompareAsNumbersAndTextsWithoutCaseFirst)
{
    struct Case {
        SortCell first;
        SortCell second;
        int ascending; // the sign ascending; descending is its opposite
    };
    const QString nineBytes = QStringLiteral("9 Bytes");
    const QString tenKb = QStringLiteral("10 KB");
    const QString tenKbToo = QStringLiteral("10 KB");
    const QString none;
    const QString lowerA = QStringLiteral("a.txt");
    const QString upperA = QStringLiteral("A.TXT");
    const QString upperB = QStringLiteral("B.txt");
    const QString mixedB = QStringLiteral("b.TXT");
    const QString aa = QStringLiteral("aa");
    const Case cases[] = {
        {Number(nineBytes, 9), Number(tenKb, 10000), -1},      // as text "10 KB" would come first
        {Number(tenKb, 10400), Number(tenKbToo, 10000), 1},    // same text, the bytes decide
        {Number(tenKb, 10000), Number(tenKbToo, 10000), 0},
        {Text(none), Number(nineBytes, 9), -1},                 // a folder's empty size before files
        {Text(lowerA), Text(upperB), -1},                       // case does not decide first
        {Text(upperA), Text(mixedB), -1},
        {Text(lowerA), Text(upperA), -1},                       // then lower case first
        {Text(lowerA), Text(lowerA), 0},
        {Text(aa), Text(upperB), -1},
        {Text(nineBytes), Text(tenKb), 1},                      // texts without numbers stay texts
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompareCells(c.first, c.second, true), c.ascending)
            << c.first.text.toString().toStdString() << " / " << c.second.text.toString().toStdString();
        EXPECT_EQ(CompareCells(c.first, c.second, false), -c.ascending)
            << c.first.text.toString().toStdString() << " / " << c.second.text.toString().toStdString();
        EXPECT_EQ(CompareCells(c.second, c.first, true), -c.ascending);
    }
}

} // namespace
