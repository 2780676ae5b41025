/*
 * Keeps a menu's items in order and rejects positions outside the list. Every stored item is first
 * normalised, so its fields agree with its flags.
 */
#include "menu/MenuObject.h"

#include "menu/MenuFlags.h"

namespace {

// A drawn item carries its record, a text item its text, never both.
MenuEntry Normalised(MenuEntry entry)
{
    // MF_BYPOSITION is never stored with an item.
    entry.flags &= ~MF_BYPOSITION;
    // A drawn item keeps only its record and a text item only its text, so Text() is empty for
    // drawn items.
    if ((entry.flags & MF_OWNERDRAW) != 0) {
        entry.text.clear();
    } else {
        entry.data = nullptr;
    }
    // Only popup entries keep a submenu pointer.
    if ((entry.flags & MF_POPUP) == 0) {
        entry.popup = nullptr;
    }
    return entry;
}

} // namespace

const MenuEntry* MenuObject::At(int position) const
{
    if (position < 0 || position >= Count()) {
        return nullptr;
    }
    // The pointer points into the vector, and a later Append can move the entries it points to.
    return &m_entries[static_cast<std::size_t>(position)];
}

void MenuObject::Append(MenuEntry entry)
{
    m_entries.push_back(Normalised(std::move(entry)));
}

bool MenuObject::Modify(int position, MenuEntry entry)
{
    if (At(position) == nullptr) {
        return false;
    }
    m_entries[static_cast<std::size_t>(position)] = Normalised(std::move(entry));
    return true;
}

bool MenuObject::SetState(int position, std::uint32_t state)
{
    if (At(position) == nullptr) {
        return false;
    }
    MenuEntry& entry = m_entries[static_cast<std::size_t>(position)];
    // Only the grayed, disabled and checked bits change. For example, MF_POPUP | MF_CHECKED with a
    // state of MF_GRAYED becomes MF_POPUP | MF_GRAYED.
    entry.flags = (entry.flags & ~kMenuStateMask) | (state & kMenuStateMask);
    return true;
}

std::uint32_t MenuObject::State(int position) const
{
    const MenuEntry* entry = At(position);
    return entry != nullptr ? (entry->flags & kMenuStateMask) : 0;
}

std::u16string MenuObject::Text(int position) const
{
    const MenuEntry* entry = At(position);
    return entry != nullptr ? entry->text : std::u16string();
}

MenuObject* MenuObject::SubMenu(int position) const
{
    const MenuEntry* entry = At(position);
    return entry != nullptr ? entry->popup : nullptr;
}
