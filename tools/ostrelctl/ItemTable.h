#pragma once

#include "protocol/QueryAnswers.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The daemon's items, found by category and path as the daemon compares them
// (ASCII letters in either case).
class ItemTable {
public:
    explicit ItemTable(std::vector<ItemStateEntry> items);

    const std::vector<ItemStateEntry>& Items() const { return m_items; }
    const ItemStateEntry* Find(ItemCategory category, std::string_view path) const;

private:
    static std::string KeyOf(ItemCategory category, std::string_view path);

    std::vector<ItemStateEntry> m_items;
    std::unordered_map<std::string, std::size_t> m_index;
};

// A string as a JSON string literal, quotes included. Bytes that are not
// valid UTF-8 (a file name may hold any byte) become U+FFFD.
std::string JsonString(std::string_view text);
