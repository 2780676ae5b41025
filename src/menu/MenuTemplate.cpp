/*
 * Parses a binary menu template into a flat list of items in template order. WordReader reads
 * little-endian 16-bit words from the span and fails, rather than reading past the end, when bytes
 * run out. ReadMenuTemplate checks the header, then reads items and tracks the nesting of levels
 * until the top level closes.
 */
#include "menu/MenuTemplate.h"

#include "menu/MenuFlags.h"

namespace {

class WordReader {
public:
    explicit WordReader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    bool Read(std::uint16_t& word)
    {
        if (m_offset + 2 > m_bytes.size()) {
            return false;
        }
        // The low byte comes first.
        word = static_cast<std::uint16_t>(m_bytes[m_offset] | (m_bytes[m_offset + 1] << 8));
        m_offset += 2;
        return true;
    }

    bool ReadText(std::u16string& text)
    {
        text.clear();
        std::uint16_t unit = 0;
        // Text is UTF-16 units up to a terminating zero unit. If the bytes run out before that
        // zero, the read fails.
        while (Read(unit)) {
            if (unit == 0) {
                return true;
            }
            text.push_back(static_cast<char16_t>(unit));
        }
        return false;
    }

    bool Skip(std::size_t count)
    {
        if (m_offset + count > m_bytes.size()) {
            return false;
        }
        m_offset += count;
        return true;
    }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_offset = 0;
};

bool ReadItem(WordReader& reader, TemplateItem& item)
{
    if (!reader.Read(item.flags)) {
        return false;
    }
    item.id = 0;
    // An item that opens a submenu has no id word in the template, so its id stays 0.
    if ((item.flags & MF_POPUP) == 0 && !reader.Read(item.id)) {
        return false;
    }
    return reader.ReadText(item.text);
}

} // namespace

std::optional<std::vector<TemplateItem>> ReadMenuTemplate(std::span<const std::uint8_t> bytes)
{
    WordReader reader(bytes);
    std::uint16_t version = 0;
    std::uint16_t offset = 0;
    // The offset word counts bytes after the header that are skipped before the first item.
    if (!reader.Read(version) || !reader.Read(offset) || version != 0 || !reader.Skip(offset)) {
        return std::nullopt;
    }
    // Per open level: whether its last item (a submenu) has been read.
    std::vector<bool> lastRead{false};
    std::vector<TemplateItem> items;
    while (!lastRead.empty()) {
        TemplateItem item;
        if (!ReadItem(reader, item)) {
            return std::nullopt;
        }
        const bool end = (item.flags & MF_END) != 0;
        const bool popup = (item.flags & MF_POPUP) != 0;
        items.push_back(std::move(item));
        if (popup) {
            // A popup that carries MF_END marks its own level as finished, but that level can
            // close only after the popup's submenu closes.
            lastRead.back() = end;
            lastRead.push_back(false);
            continue;
        }
        if (end) {
            // Closing a level also closes each enclosing level whose last item was a popup. For
            // example, a top-level popup with MF_END gives [true]; its submenu adds [true, false];
            // a child with MF_END pops to [true] and then to [], which ends the loop.
            lastRead.pop_back();
            while (!lastRead.empty() && lastRead.back()) {
                lastRead.pop_back();
            }
        }
    }
    return items;
}
