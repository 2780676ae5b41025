#pragma once

#include <cstdint>
#include <string>
#include <vector>

class MenuObject;
class OwnerDrawMenu;
struct OwnerDrawItem;

// A menu's handle: the menu object itself, also as a popup entry's id.
using MenuHandle = const MenuObject*;

inline std::uintptr_t HandleId(MenuHandle handle)
{
    return reinterpret_cast<std::uintptr_t>(handle);
}

// One item of a menu: its flags (type and state), its command id or submenu,
// and either its text or, when drawn by the program, its record.
struct MenuEntry {
    std::uint32_t flags = 0;
    std::uintptr_t id = 0;
    MenuObject* popup = nullptr;
    std::u16string text;
    OwnerDrawItem* data = nullptr;
};

// The menu itself: an ordered list of items, as the desktop's popup windows
// show them. The drawn menus keep their records in step with it.
class MenuObject {
public:
    explicit MenuObject(OwnerDrawMenu* owner = nullptr) : m_pOwner(owner) {}
    MenuObject(const MenuObject&) = delete;
    MenuObject& operator=(const MenuObject&) = delete;

    MenuHandle Handle() const { return this; }
    OwnerDrawMenu* Owner() const { return m_pOwner; }

    int Count() const { return static_cast<int>(m_entries.size()); }
    // The item at a position, or nullptr.
    const MenuEntry* At(int position) const;
    void Append(MenuEntry entry);
    // Replaces the item at a position; false when there is none.
    bool Modify(int position, MenuEntry entry);
    // Sets the state bits (grayed, disabled, checked) of an item.
    bool SetState(int position, std::uint32_t state);
    std::uint32_t State(int position) const;
    // The item's own text: empty for drawn items and separators.
    std::u16string Text(int position) const;
    MenuObject* SubMenu(int position) const;

private:
    OwnerDrawMenu* m_pOwner;
    std::vector<MenuEntry> m_entries;
};
