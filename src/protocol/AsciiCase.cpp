/*
 * Compares and upper-cases text by ASCII letters only, byte by byte, with no locale.
 */
#include "protocol/AsciiCase.h"

#include <algorithm>

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    // With equal sizes, the prefix test becomes a full comparison.
    return a.size() == b.size() && StartsWithIgnoringAsciiCase(a, b);
}

bool StartsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix)
{
    // This size check keeps std::equal from reading past the end of text.
    if (prefix.size() > text.size())
        return false;
    return std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](char x, char y) { return ToAsciiUpper(x) == ToAsciiUpper(y); });
}

std::string ToAsciiUpper(std::string_view text)
{
    std::string upper(text);
    for (char& c : upper)
        c = ToAsciiUpper(c);
    return upper;
}
