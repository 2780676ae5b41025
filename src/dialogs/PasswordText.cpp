/*
 * Holds typed passwords in a fixed buffer and zeroes buffers through explicit_bzero. SameEntries
 * compares two entries by cutting both into temporaries that are zeroed afterwards.
 */
#include "dialogs/PasswordText.h"

#include <algorithm>
#include <string.h>

// find returns npos when there is no NUL, so the cut falls at the length limit; "ab\0cd" keeps
// "ab".
void StoreCut(PasswordBuffer& buffer, std::string_view text)
{
    // A NUL typed into an entry ends it, as it would end the C string.
    text = text.substr(0, std::min(text.find('\0'), kMaxPasswordLength));
    Wipe(buffer);
    // A text shorter than the buffer relies on the wiped tail for its terminating NUL.
    std::copy(text.begin(), text.end(), buffer.begin());
}

std::string_view TextOf(const PasswordBuffer& buffer)
{
    return std::string_view(buffer.data());
}

void Wipe(PasswordBuffer& buffer)
{
    WipeBytes(buffer.data(), buffer.size());
}

void WipeBytes(void* bytes, std::size_t count)
{
    ::explicit_bzero(bytes, count);
}

bool SameEntries(std::string_view first, std::string_view second)
{
    PasswordBuffer a{};
    PasswordBuffer b{};
    StoreCut(a, first);
    StoreCut(b, second);
    const bool same = TextOf(a) == TextOf(b);
    Wipe(a);
    Wipe(b);
    return same;
}
