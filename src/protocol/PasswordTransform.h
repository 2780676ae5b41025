#pragma once

#include "protocol/ControlCodes.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// Only the first 29 bytes of a typed password count.
constexpr std::size_t kMaxPasswordLength = 29;

// The scrambled form of a password, which is what travels to the daemon: each
// byte XOR a key from its position and the previous typed byte; a zero result
// is replaced by 4 to 10, so the result never holds a NUL.
std::string ScramblePassword(std::string_view text);

using ChangePasswordBuffer = std::array<std::uint8_t, kChangePasswordBufferSize>;

// "current,new," followed by zeros up to 63 bytes; both forms are cut to 29
// bytes, so the text and its NUL always fit.
ChangePasswordBuffer BuildChangePasswordBuffer(std::string_view currentScrambled, std::string_view newScrambled);
