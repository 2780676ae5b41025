#include "protocol/AsciiCase.h"

#include <gtest/gtest.h>

namespace {

TEST(AsciiCase, OnlyAsciiLettersFold)
{
    EXPECT_TRUE(EqualsIgnoringAsciiCase("C:\\Data\\", "c:\\DATA\\"));
    // UTF-8 bytes compare exactly: "É" and "é" differ.
    EXPECT_FALSE(EqualsIgnoringAsciiCase("C:\\\xC3\x89", "C:\\\xC3\xA9"));
    EXPECT_EQ(ToAsciiUpper("c:\\caf\xC3\xA9"), "C:\\CAF\xC3\xA9");
    EXPECT_TRUE(StartsWithIgnoringAsciiCase("E:\\DATA\\X.DOC", "e:\\data\\"));
    EXPECT_FALSE(StartsWithIgnoringAsciiCase("E:\\DAT", "E:\\DATA\\"));
}

TEST(AsciiCase, LetterTestsAndUpperCaseCoverAsciiLettersOnly)
{
    for (const char c : {'A', 'Z', 'a', 'z', 'm'})
        EXPECT_TRUE(IsAsciiLetter(c)) << c;
    // The neighbours of the letter ranges, a digit, and a UTF-8 byte.
    for (const char c : {'@', '[', '`', '{', '0', ':', '\\', static_cast<char>(0xC3)})
        EXPECT_FALSE(IsAsciiLetter(c)) << static_cast<int>(c);
    EXPECT_EQ(ToAsciiUpper('d'), 'D');
    EXPECT_EQ(ToAsciiUpper('D'), 'D');
    EXPECT_EQ(ToAsciiUpper('{'), '{');
    EXPECT_EQ(ToAsciiUpper(static_cast<char>(0xE9)), static_cast<char>(0xE9));
}

} // namespace
