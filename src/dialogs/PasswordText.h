#pragma once

#include "protocol/PasswordTransform.h"

#include <array>
#include <string_view>

// A typed password as the dialogs hand it over: at most 29 bytes and a NUL in
// a 30-byte buffer. Only the first 29 bytes of an entry count, so two entries
// that differ only after their 29th byte are the same password.
using PasswordBuffer = std::array<char, kMaxPasswordLength + 1>;

// Stores the first 29 bytes of `text` and zeros the rest of the buffer.
void StoreCut(PasswordBuffer& buffer, std::string_view text);
// The text held by a buffer.
std::string_view TextOf(const PasswordBuffer& buffer);
// Zeros the buffer in a way the compiler does not remove.
void Wipe(PasswordBuffer& buffer);
void WipeBytes(void* bytes, std::size_t count);

// Whether two entries are the same password once both are cut: byte by byte,
// letter case included.
bool SameEntries(std::string_view first, std::string_view second);
