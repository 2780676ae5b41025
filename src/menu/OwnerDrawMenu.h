#pragma once

#include "menu/MenuDrawing.h"
#include "menu/MenuObject.h"
#include "menu/OwnerDrawItem.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class TextMeasurer;

// A menu whose popups the program draws itself. It loads a binary menu
// template, turns every item of its popups into a drawn item carrying its own
// record (text, flags, id), measures and paints them in the flat or classic
// look, keeps the records in step with the menu when a popup opens, and
// answers mnemonic keys. The popups are OwnerDrawMenu objects of their own,
// owned by the level that holds them.
class OwnerDrawMenu {
public:
    explicit OwnerDrawMenu(const TextMeasurer& measurer);
    OwnerDrawMenu(const OwnerDrawMenu&) = delete;
    OwnerDrawMenu& operator=(const OwnerDrawMenu&) = delete;
    ~OwnerDrawMenu();

    // Builds the menu from a built-in menu resource, or from template bytes.
    // False, with the menu left as it was, when the resource is unknown or
    // the template is damaged.
    bool LoadMenu(int resourceId);
    bool LoadMenu(std::span<const std::uint8_t> resource);
    // Forgets this level and its popups (which are deleted) and the menu.
    void DestroyMenu();

    ItemSize MeasureItem(const OwnerDrawItem* item) const;
    DrawList DrawItem(const DrawItemRequest& request) const;

    // The popup at a position of this level, or nullptr.
    OwnerDrawMenu* GetSubMenu(int position) const;
    // Brings the records in line with the menu's items (a popup is opening).
    void SyncWithMenu();
    // The answer to a typed character in `menu`: its position in the low 16
    // bits and MNC_EXECUTE in the high ones, or 0.
    std::uint32_t FindKeyboardShortcut(char16_t character, std::uint32_t flags, OwnerDrawMenu* menu);
    // By position: the record's text at that position of this level. By
    // command id: the text of the item with that id here or in any popup,
    // depth first. False when there is none.
    bool GetMenuText(std::uintptr_t idOrPosition, std::u16string& text, bool byPosition) const;

    void AppendOwnerDrawItem(std::u16string_view text, std::uint32_t flags, std::uintptr_t id);
    // Pads the labels of items with a tab so that their shortcuts line up.
    void AlignShortcuts();

    // Whether a handle is a popup created by any drawn menu, and its menu.
    static bool IsOwnedMenu(MenuHandle handle);
    static OwnerDrawMenu* FromHandle(MenuHandle handle);
    // How many popup handles the process-wide list holds.
    static std::size_t PopupCount();

    MenuHandle GetHandle() const { return m_pMenu.get(); }
    MenuObject* Menu() const { return m_pMenu.get(); }
    const std::vector<std::unique_ptr<OwnerDrawItem>>& Items() const { return m_items; }
    bool IsLoaded() const { return m_bLoaded; }

private:
    void Attach();
    void BuildFrom(const std::vector<struct TemplateItem>& items);
    void TurnTopLevelIntoText();
    OwnerDrawItem* TakeRecord(std::uintptr_t id, bool separator);
    void SyncItem(int position, std::vector<std::unique_ptr<OwnerDrawItem>>& kept);

    const TextMeasurer& m_measurer;
    std::unique_ptr<MenuObject> m_pMenu;
    std::vector<std::unique_ptr<OwnerDrawItem>> m_items;
    std::vector<MenuHandle> m_subMenus;
    std::vector<std::unique_ptr<OwnerDrawMenu>> m_ownedPopups;
    bool m_bLoaded = false;
};
