/*
 * Scrambles typed passwords byte by byte and packs two scrambled passwords into the fixed
 * change-password buffer.
 */
#include "protocol/PasswordTransform.h"

#include <algorithm>

namespace {

constexpr std::uint8_t kFirstKey = 0xF0;

std::uint8_t KeyAt(std::size_t i, std::string_view text)
{
    if (i == 0)
        return kFirstKey;
    // The key uses the typed, not the scrambled, previous byte: for "ab", 'a' 0x61 XOR 0xF0 gives
    // 0x91, then the key is 2 + 0x61 = 0x63 and 'b' 0x62 XOR 0x63 gives 0x01.
    return static_cast<std::uint8_t>(i * (i + 1) + static_cast<std::uint8_t>(text[i - 1]));
}

std::uint8_t ZeroReplacement(std::size_t i)
{
    // Position 0 gives 4, 1 gives 6, 2 gives 10 and 3 gives 9.
    return static_cast<std::uint8_t>((i * (i + 1)) % 7 + 4);
}

} // namespace

std::string ScramblePassword(std::string_view text)
{
    text = text.substr(0, std::min(text.size(), kMaxPasswordLength));
    std::string scrambled(text.size(), '\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint8_t out = static_cast<std::uint8_t>(static_cast<std::uint8_t>(text[i]) ^ KeyAt(i, text));
        if (out == 0)
            out = ZeroReplacement(i);
        scrambled[i] = static_cast<char>(out);
    }
    return scrambled;
}

ChangePasswordBuffer BuildChangePasswordBuffer(std::string_view currentScrambled, std::string_view newScrambled)
{
    ChangePasswordBuffer buffer{};
    auto out = buffer.begin();
    for (std::string_view part : {currentScrambled, newScrambled}) {
        part = part.substr(0, std::min(part.size(), kMaxPasswordLength));
        out = std::copy(part.begin(), part.end(), out);
        *out++ = ',';
    }
    return buffer;
}
