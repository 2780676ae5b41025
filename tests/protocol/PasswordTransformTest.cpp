/*
 * Checks ScramblePassword, which maps a typed password to a scrambled form using only the first 29
 * bytes and never producing a NUL byte. Also checks BuildChangePasswordBuffer, which writes the
 * current password, a comma, the new password and a comma, then zero-fills the rest. Hex writes
 * bytes as uppercase two-digit hex, each followed by a space, so expected outputs read plainly.
 */
#include "protocol/PasswordTransform.h"

#include <gtest/gtest.h>

namespace {

std::string Hex(std::string_view bytes)
{
    std::string text;
    // Room for two hex digits, a space and the terminator.
    char part[4];
    for (unsigned char c : bytes) {
        std::snprintf(part, sizeof(part), "%02X ", c);
        text += part;
    }
    return text;
}

TEST(ScramblePassword, KnownForms)
{
    EXPECT_EQ(Hex(ScramblePassword("abc")), "91 01 0B ");
    // The second byte equals its key (2 + 'a'), so the zero becomes 6.
    EXPECT_EQ(Hex(ScramblePassword("ac")), "91 06 ");
    // An empty password scrambles to an empty result.
    EXPECT_EQ(ScramblePassword(""), "");
    // A first byte equal to the first key gives 4.
    EXPECT_EQ(Hex(ScramblePassword("\xF0")), "04 ");
}

TEST(ScramblePassword, OnlyTheFirst29BytesCountAndNoNulAppears)
{
    const std::string typed(40, 'p');
    // Bytes past the 29th are ignored, so 40 bytes scramble the same as their first 29.
    EXPECT_EQ(ScramblePassword(typed), ScramblePassword(typed.substr(0, 29)));
    EXPECT_EQ(ScramblePassword(typed).size(), 29u);
    // Every one of the 65,536 pairs of first two bytes is tried, each followed by 'z', and none
    // may yield a NUL.
    for (int first = 0; first < 256; ++first)
        for (int second = 0; second < 256; ++second) {
            const std::string text{static_cast<char>(first), static_cast<char>(second), 'z'};
            ASSERT_EQ(ScramblePassword(text).find('\0'), std::string::npos) << first << "," << second;
        }
}

TEST(ChangePasswordBuffer, CurrentCommaNewCommaThenZeros)
{
    const auto buffer = BuildChangePasswordBuffer("ab", "c,d");
    const std::string text(reinterpret_cast<const char*>(buffer.data()), buffer.size());
    // The comma inside the new password is copied unescaped, and a NUL follows the second
    // separator.
    EXPECT_EQ(text.substr(0, 8), std::string("ab,c,d,\0", 8));
    // From index 7 on, every byte of the buffer is zero.
    EXPECT_EQ(text.find_first_not_of('\0', 7), std::string::npos);

    // With two 29-byte passwords, the separators fall at 29 and at 29 + 1 + 29 = 59, and zeros
    // start at 60.
    const auto full = BuildChangePasswordBuffer(std::string(29, 'x'), std::string(29, 'y'));
    EXPECT_EQ(full[29], ',');
    EXPECT_EQ(full[59], ',');
    EXPECT_EQ(full[60], 0);
    EXPECT_EQ(full[61], 0);
    EXPECT_EQ(full[62], 0);
}

} // namespace
