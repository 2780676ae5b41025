/*
 * Implements ItemList's path operations as linear scans that compare whole paths with ASCII case
 * ignored, so every duplicate entry matches.
 */
#include "store/ItemList.h"

#include "protocol/AsciiCase.h"

#include <algorithm>

bool ItemList::Contains(std::string_view path) const
{
    return std::any_of(m_items.begin(), m_items.end(),
                       [path](const ProtectedItem& item) { return EqualsIgnoringAsciiCase(item.Path(), path); });
}

std::size_t ItemList::RemoveAll(std::string_view path)
{
    // std::erase_if keeps the remaining entries in their original order and returns how many were
    // removed.
    return std::erase_if(m_items, [path](const ProtectedItem& item) { return EqualsIgnoringAsciiCase(item.Path(), path); });
}

std::size_t ItemList::SetState(std::string_view path, ItemState state)
{
    std::size_t changed = 0;
    for (ProtectedItem& item : m_items) {
        if (EqualsIgnoringAsciiCase(item.Path(), path)) {
            item.SetState(state);
            ++changed;
        }
    }
    return changed;
}

void ItemList::SetAllStates(ItemState state)
{
    for (ProtectedItem& item : m_items)
        item.SetState(state);
}
