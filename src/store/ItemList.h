#pragma once

#include "protocol/ItemCategory.h"
#include "store/ProtectedItem.h"

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

// An ordered list of protected items: appended at the tail, walked in order.
// It may hold the same path twice; a removal takes out every match.
class ItemList {
public:
    using const_iterator = std::vector<ProtectedItem>::const_iterator;

    void Append(ProtectedItem item) { m_items.push_back(std::move(item)); }
    void Reserve(std::size_t count) { m_items.reserve(count); }
    std::size_t Count() const { return m_items.size(); }
    bool IsEmpty() const { return m_items.empty(); }
    const ProtectedItem& At(std::size_t index) const { return m_items.at(index); }
    const_iterator begin() const { return m_items.begin(); }
    const_iterator end() const { return m_items.end(); }

    // Whole-path match, ignoring the case of ASCII letters.
    bool Contains(std::string_view path) const;
    // Removes every entry whose path matches, keeping the order of the rest;
    // returns how many went.
    std::size_t RemoveAll(std::string_view path);
    // Sets the state of every entry whose path matches; returns how many.
    std::size_t SetState(std::string_view path, ItemState state);
    void SetAllStates(ItemState state);
    void Clear() { m_items.clear(); }

private:
    std::vector<ProtectedItem> m_items;
};

// The six lists of one machine, indexed by category.
class ItemLists {
public:
    ItemList& operator[](ItemCategory category) { return m_lists.at(CategoryIndex(category)); }
    const ItemList& operator[](ItemCategory category) const { return m_lists.at(CategoryIndex(category)); }

private:
    std::array<ItemList, kCategoryCount> m_lists;
};
