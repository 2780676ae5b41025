/*
 * Indexes the daemon's items by a key made from the category number and the ASCII-uppercased path,
 * so Find matches a path regardless of letter case, just as the daemon compares paths. Find
 * returns a pointer into the table's own vector, or null when nothing matches. JsonString escapes
 * text for the JSON output of every command: quotes, backslashes and control bytes are escaped,
 * valid UTF-8 sequences are copied as they stand, and each stray byte becomes U+FFFD.
 */
#include "ItemTable.h"

#include "protocol/AsciiCase.h"

#include <cstdio>

ItemTable::ItemTable(std::vector<ItemStateEntry> items) : m_items(std::move(items))
{
    m_index.reserve(m_items.size());
    for (std::size_t i = 0; i < m_items.size(); ++i)
        m_index.emplace(KeyOf(m_items[i].category, m_items[i].path), i);
}

std::string ItemTable::KeyOf(ItemCategory category, std::string_view path)
{
    // Category 3 with path "c:\data\" gives the key "3C:\DATA\".
    return std::to_string(category) + ToAsciiUpper(path);
}

const ItemStateEntry* ItemTable::Find(ItemCategory category, std::string_view path) const
{
    const auto found = m_index.find(KeyOf(category, path));
    // The pointer stays valid only as long as this table lives.
    return found == m_index.end() ? nullptr : &m_items[found->second];
}

namespace {

// The length of the valid UTF-8 sequence at text[i], or 0.
std::size_t Utf8Length(std::string_view text, std::size_t i)
{
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    // Only the leads 0xC2 to 0xF4 are accepted, so 0xC0, 0xC1 and anything above 0xF4 count as
    // invalid.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    if (length == 0 || i + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        // Each continuation byte must have the form 10xxxxxx.
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
            return 0;
    }
    return length;
}

} // namespace

std::string JsonString(std::string_view text)
{
    std::string out = "\"";
    out.reserve(text.size() + 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += static_cast<char>(byte);
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\u%04x", byte);
            out += escaped;
        } else if (byte < 0x80) {
            out += static_cast<char>(byte);
        } else if (const std::size_t length = Utf8Length(text, i); length != 0) {
            out.append(text.substr(i, length));
            // Skips the rest of the sequence, and the loop's own increment covers the final byte.
            i += length - 1;
        } else {
            // Each invalid byte becomes the UTF-8 encoding of U+FFFD.
            out += "\xEF\xBF\xBD";
        }
    }
    out += '"';
    return out;
}
