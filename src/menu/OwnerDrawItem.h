#pragma once

#include <cstdint>
#include <string>

// The record of one drawn menu item, owned by the menu level that holds it;
// its address is the item's data in the menu, so every draw and measure
// request brings it along.
struct OwnerDrawItem {
    std::u16string m_strText; // empty for separators
    std::uint32_t m_nFlags = 0;
    // The command id, the submenu handle of a popup entry, 0 for a separator.
    std::uintptr_t m_nID = 0;
    bool m_bMarked = false; // used while the records follow the menu
};
