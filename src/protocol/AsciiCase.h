#pragma once

#include <string>
#include <string_view>

// Paths are compared and upper-cased for ASCII letters only: every other byte,
// UTF-8 included, stays as it is, so a path never changes length.
constexpr bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr char ToAsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);
bool StartsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix);
std::string ToAsciiUpper(std::string_view text);
