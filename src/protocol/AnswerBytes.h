#pragma once

#include "protocol/LittleEndian.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The pieces the daemon's query answers are made of: little-endian numbers
// and texts of at most 65,535 bytes behind a two-byte length.

inline void AppendAnswerText(std::vector<std::uint8_t>& out, std::string_view text)
{
    AppendLittleEndian(out, text.size(), 2);
    out.insert(out.end(), text.begin(), text.end());
}

// Reads numbers and texts off the front of an answer; none once it runs short.
class AnswerReader {
public:
    explicit AnswerReader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    bool AtEnd() const { return m_offset == m_bytes.size(); }

    std::optional<std::uint64_t> Number(std::size_t bytes)
    {
        if (m_bytes.size() - m_offset < bytes)
            return std::nullopt;
        const std::uint64_t value = ReadLittleEndian(m_bytes.data() + m_offset, bytes);
        m_offset += bytes;
        return value;
    }

    std::optional<std::string> Text()
    {
        const auto length = Number(2);
        if (!length || m_bytes.size() - m_offset < *length)
            return std::nullopt;
        std::string text(reinterpret_cast<const char*>(m_bytes.data() + m_offset), *length);
        m_offset += *length;
        return text;
    }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_offset = 0;
};
