#pragma once

#include <cstddef>
#include <cstdint>

// Every integer the product puts into a frame, a list file or a journal
// record is little-endian, whatever the host's byte order.

// Appends the low `bytes` bytes of `value`, least significant first, to a
// byte container (std::string or std::vector<std::uint8_t>).
template <typename Buffer>
void AppendLittleEndian(Buffer& out, std::uint64_t value, std::size_t bytes)
{
    for (std::size_t i = 0; i < bytes; ++i)
        out.push_back(static_cast<typename Buffer::value_type>((value >> (8 * i)) & 0xFF));
}

// The value of `bytes` bytes stored least significant first.
std::uint64_t ReadLittleEndian(const void* data, std::size_t bytes);

// The 32-bit form that frames and the size file use.
template <typename Buffer>
void AppendU32(Buffer& out, std::uint32_t value)
{
    AppendLittleEndian(out, value, 4);
}

inline std::uint32_t ReadU32(const void* data)
{
    return static_cast<std::uint32_t>(ReadLittleEndian(data, 4));
}
