/*
 * Joins bytes least significant first: the bytes 01 02 00 00 read as 4 give 0x0201, which is 513.
 */
#include "protocol/LittleEndian.h"

std::uint64_t ReadLittleEndian(const void* data, std::size_t bytes)
{
    const auto* p = static_cast<const unsigned char*>(data);
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < bytes; ++i)
        value |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    return value;
}
