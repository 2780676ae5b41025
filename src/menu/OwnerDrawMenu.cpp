/*
 * Builds a menu tree from a parsed template. Each item is appended as an owner-drawn entry whose
 * data points at an OwnerDrawItem record held in m_items, and the top level is then turned back
 * into plain text and popup entries. Each popup is a child OwnerDrawMenu owned by its parent. Its
 * handle joins one process-wide list that IsOwnedMenu and FromHandle search and DestroyMenu
 * prunes. SyncWithMenu rebuilds the records in the live menu's position order, and
 * FindKeyboardShortcut runs it before matching mnemonics by position.
 */
#include "menu/OwnerDrawMenu.h"

#include "menu/MenuFlags.h"
#include "menu/MenuLook.h"
#include "menu/MenuTemplate.h"
#include "menu/TextMeasurer.h"
#include "res/MenuResources.h"

#include <algorithm>

namespace {

// Every popup handle created by any drawn menu, user-interface thread only.
std::vector<MenuHandle>& PopupList()
{
    static std::vector<MenuHandle> list;
    return list;
}

void RemoveFromPopupList(MenuHandle handle)
{
    std::vector<MenuHandle>& list = PopupList();
    list.erase(std::remove(list.begin(), list.end(), handle), list.end());
}

char16_t UpperAscii(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

std::u16string UpperAscii(std::u16string text)
{
    for (char16_t& c : text) {
        c = UpperAscii(c);
    }
    return text;
}

// The flags of an item as the menu holds it, drawn with its record.
MenuEntry DrawnEntry(OwnerDrawItem* record, MenuObject* popup)
{
    MenuEntry entry;
    // MF_OWNERDRAW is always set so that the menu asks for measuring and painting; no text is set
    // here, because the record carries it.
    entry.flags = record->m_nFlags | MF_OWNERDRAW;
    entry.id = record->m_nID;
    entry.popup = (record->m_nFlags & MF_POPUP) != 0 ? popup : nullptr;
    // The entry points at the record, so the record must stay in m_items for as long as the entry
    // exists.
    entry.data = record;
    return entry;
}

} // namespace

OwnerDrawMenu::OwnerDrawMenu(const TextMeasurer& measurer) : m_measurer(measurer) {}

OwnerDrawMenu::~OwnerDrawMenu()
{
    DestroyMenu();
}

void OwnerDrawMenu::Attach()
{
    m_pMenu = std::make_unique<MenuObject>(this);
}

bool OwnerDrawMenu::LoadMenu(int resourceId)
{
    return LoadMenu(FindMenuResource(resourceId));
}

bool OwnerDrawMenu::LoadMenu(std::span<const std::uint8_t> resource)
{
    // Both failures return before DestroyMenu runs, so the current menu stays as it was.
    if (resource.empty()) {
        return false;
    }
    const auto items = ReadMenuTemplate(resource);
    if (!items) {
        return false;
    }
    // The old tree and its registered handles go before the new MenuObject is made.
    // TurnTopLevelIntoText must follow BuildFrom, because it rewrites the records that BuildFrom
    // appended.
    DestroyMenu();
    Attach();
    BuildFrom(*items);
    TurnTopLevelIntoText();
    m_bLoaded = true;
    return true;
}

// The template lists items depth first, with MF_END on each level's last item; the stack holds the
// levels that are still open.
void OwnerDrawMenu::BuildFrom(const std::vector<TemplateItem>& items)
{
    struct Level {
        OwnerDrawMenu* menu;
        bool lastRead; // its own last item (a popup) has been read
    };
    std::vector<Level> stack{{this, false}};
    for (const TemplateItem& item : items) {
        if (stack.empty()) {
            break;
        }
        OwnerDrawMenu* current = stack.back().menu;
        const std::uint32_t flags = item.flags & ~MF_END;
        const bool end = (item.flags & MF_END) != 0;
        // A popup appends itself with its child's handle as its id, and the child then becomes the
        // level for the items that follow.
        if ((item.flags & MF_POPUP) != 0) {
            auto popup = std::make_unique<OwnerDrawMenu>(m_measurer);
            popup->Attach();
            OwnerDrawMenu* child = popup.get();
            current->m_ownedPopups.push_back(std::move(popup));
            current->AppendOwnerDrawItem(item.text, flags, HandleId(child->GetHandle()));
            stack.back().lastRead = end;
            stack.push_back({child, false});
            continue;
        }
        current->AppendOwnerDrawItem(item.text, flags, item.id);
        if (!end) {
            continue;
        }
        // A closing item pops its level, then each parent whose last item was the popup just
        // closed. Example: the top holds File (popup, MF_END), and File holds Open and Exit
        // (MF_END). Exit closes File; lastRead is set on the top, so the top closes too.
        do {
            stack.back().menu->AlignShortcuts();
            stack.pop_back();
        } while (!stack.empty() && stack.back().lastRead);
    }
}

void OwnerDrawMenu::TurnTopLevelIntoText()
{
    // Top-level items become ordinary text or popup entries. Their records stay, but their flags
    // are reset to MF_BYPOSITION, plus MF_POPUP for popups.
    for (int position = 0; position < static_cast<int>(m_items.size()); ++position) {
        OwnerDrawItem& record = *m_items[static_cast<std::size_t>(position)];
        MenuEntry entry;
        entry.id = record.m_nID;
        entry.text = record.m_strText;
        if ((record.m_nFlags & MF_POPUP) != 0) {
            record.m_nFlags = MF_BYPOSITION | MF_POPUP;
            entry.flags = MF_POPUP;
            entry.popup = m_pMenu->SubMenu(position);
        } else {
            record.m_nFlags = MF_BYPOSITION;
            entry.flags = MF_STRING;
        }
        m_pMenu->Modify(position, std::move(entry));
    }
}

void OwnerDrawMenu::AppendOwnerDrawItem(std::u16string_view text, std::uint32_t flags, std::uintptr_t id)
{
    // An id of 0 always makes a separator, and only MF_BYPOSITION of the given flags survives.
    if (id != 0) {
        flags |= MF_OWNERDRAW;
    } else {
        flags = MF_SEPARATOR | MF_OWNERDRAW | (flags & MF_BYPOSITION);
    }
    MenuObject* popup = nullptr;
    if ((flags & MF_POPUP) != 0) {
        // Here the id is the child's handle, as BuildFrom passes it. It is listed globally and in
        // m_subMenus so that DestroyMenu can unregister it.
        const MenuHandle handle = reinterpret_cast<MenuHandle>(id);
        PopupList().push_back(handle);
        m_subMenus.push_back(handle);
        popup = handle->Owner() != nullptr ? handle->Owner()->Menu() : nullptr;
    }
    auto record = std::make_unique<OwnerDrawItem>();
    record->m_strText = std::u16string(text);
    record->m_nFlags = flags;
    record->m_nID = id;
    // The record's address is handed to the menu before the unique_ptr moves into m_items; moving
    // the pointer keeps that address valid.
    m_pMenu->Append(DrawnEntry(record.get(), popup));
    m_items.push_back(std::move(record));
}

void OwnerDrawMenu::AlignShortcuts()
{
    const MenuSettings& settings = MenuLook::Settings();
    // The classic style always aligns; the flat style aligns only when both settings ask for it.
    if (MenuLook::Style() == MenuDrawStyle::Flat && !(settings.alignShortcuts && settings.alignShortcutsFlat)) {
        return;
    }
    int widest = 0;
    for (const auto& record : m_items) {
        widest = std::max(widest, m_measurer.TextWidth(LabelOf(record->m_strText) + u" "));
    }
    for (const auto& record : m_items) {
        const auto tab = record->m_strText.find(u'\t');
        if (tab == std::u16string::npos) {
            continue;
        }
        std::u16string label = record->m_strText.substr(0, tab);
        // Spaces are added until the label is at least that wide. Example: widest 60, label 30
        // pixels, space 4 pixels; the eighth space gives 62 and the loop stops.
        while (m_measurer.TextWidth(label) < widest) {
            label += u' ';
        }
        record->m_strText = label + record->m_strText.substr(tab);
    }
}

void OwnerDrawMenu::DestroyMenu()
{
    if (m_pMenu) {
        // This handle is in the list only when this menu is another level's popup; removing an
        // absent handle does nothing.
        RemoveFromPopupList(m_pMenu.get());
    }
    for (MenuHandle handle : m_subMenus) {
        RemoveFromPopupList(handle);
    }
    // Clearing m_ownedPopups destroys each child, and each child's destructor runs DestroyMenu on
    // its own level too.
    m_ownedPopups.clear();
    m_subMenus.clear();
    m_items.clear();
    m_pMenu.reset();
    m_bLoaded = false;
}

ItemSize OwnerDrawMenu::MeasureItem(const OwnerDrawItem* item) const
{
    if (item == nullptr) {
        return {};
    }
    return MeasureMenuItem(*item, m_measurer);
}

DrawList OwnerDrawMenu::DrawItem(const DrawItemRequest& request) const
{
    return DrawMenuItem(request);
}

OwnerDrawMenu* OwnerDrawMenu::GetSubMenu(int position) const
{
    if (!m_pMenu) {
        return nullptr;
    }
    MenuObject* popup = m_pMenu->SubMenu(position);
    return popup != nullptr ? popup->Owner() : nullptr;
}

// Returns the first unmarked record with that id and the same separator kind, then marks it. Items
// that share an id, such as several separators with id 0, therefore each get a record of their
// own, in order.
OwnerDrawItem* OwnerDrawMenu::TakeRecord(std::uintptr_t id, bool separator)
{
    for (const auto& record : m_items) {
        const bool isSeparator = record && (record->m_nFlags & MF_SEPARATOR) != 0;
        if (record && !record->m_bMarked && record->m_nID == id && isSeparator == separator) {
            record->m_bMarked = true;
            return record.get();
        }
    }
    return nullptr;
}

void OwnerDrawMenu::SyncItem(int position, std::vector<std::unique_ptr<OwnerDrawItem>>& kept)
{
    const MenuEntry current = *m_pMenu->At(position);
    const std::uint32_t state = current.flags & kMenuStateMask;
    const bool separator = (current.flags & MF_SEPARATOR) != 0;
    OwnerDrawItem* record = TakeRecord(current.id, separator);
    // An item that no record matches gets a new, already-marked record, pushed into m_items so
    // that the move loop below finds it.
    if (record == nullptr) {
        auto created = std::make_unique<OwnerDrawItem>();
        created->m_nID = current.id;
        created->m_bMarked = true;
        record = created.get();
        m_items.push_back(std::move(created));
    }
    if ((current.flags & MF_POPUP) != 0) {
        record->m_nFlags = (current.flags & ~MF_POPUP) | MF_BYPOSITION | MF_OWNERDRAW | MF_POPUP;
    } else if (separator) {
        record->m_nFlags = state | MF_SEPARATOR | MF_BYPOSITION | MF_OWNERDRAW;
    } else {
        record->m_nFlags = state | MF_BYPOSITION | MF_OWNERDRAW;
    }
    // Drawn entries carry no text, so a record keeps its own text unless the menu holds new text
    // for it.
    if (!separator && !current.text.empty()) {
        record->m_strText = current.text;
    }
    m_pMenu->Modify(position, DrawnEntry(record, current.popup));
    // Moved into the new list in position order.
    for (auto& owned : m_items) {
        if (owned.get() == record) {
            kept.push_back(std::move(owned));
            break;
        }
    }
}

void OwnerDrawMenu::SyncWithMenu()
{
    if (!m_pMenu) {
        return;
    }
    for (const auto& record : m_items) {
        record->m_bMarked = false;
    }
    std::vector<std::unique_ptr<OwnerDrawItem>> kept;
    for (int position = 0; position < m_pMenu->Count(); ++position) {
        SyncItem(position, kept);
    }
    // Records no item took are deleted with the old list.
    m_items = std::move(kept);
}

std::uint32_t OwnerDrawMenu::FindKeyboardShortcut(char16_t character, std::uint32_t flags, OwnerDrawMenu* menu)
{
    if (menu == nullptr || (flags & MF_POPUP) == 0 || menu->Menu() == nullptr) {
        return 0;
    }
    const std::u16string key{u'&', UpperAscii(character)};
    // When the counts differ, the records no longer line up with positions, so they are rebuilt
    // before any text is read by position.
    if (menu->Menu()->Count() != static_cast<int>(menu->m_items.size())) {
        menu->SyncWithMenu();
    }
    for (int position = 0; position < menu->Menu()->Count(); ++position) {
        std::u16string text;
        if (menu->GetMenuText(static_cast<std::uintptr_t>(position), text, true) &&
            UpperAscii(text).find(key) != std::u16string::npos) {
            // The first match wins. Typing 'x' finds "&X" in "E&XIT"; for "E&xit" at position 3
            // the answer is 3 | (MNC_EXECUTE << 16).
            return static_cast<std::uint32_t>(position) | (MNC_EXECUTE << 16);
        }
    }
    return 0;
}

bool OwnerDrawMenu::GetMenuText(std::uintptr_t idOrPosition, std::u16string& text, bool byPosition) const
{
    if (byPosition) {
        if (idOrPosition >= m_items.size()) {
            return false;
        }
        text = m_items[idOrPosition]->m_strText;
        return true;
    }
    // The search by id is depth first: a popup's items are searched before the later items of this
    // level, and separators never match.
    for (std::size_t position = 0; position < m_items.size(); ++position) {
        const OwnerDrawItem& record = *m_items[position];
        if ((record.m_nFlags & MF_POPUP) != 0) {
            const OwnerDrawMenu* popup = GetSubMenu(static_cast<int>(position));
            if (popup != nullptr && popup->GetMenuText(idOrPosition, text, false)) {
                return true;
            }
        } else if ((record.m_nFlags & MF_SEPARATOR) == 0 && record.m_nID == idOrPosition) {
            text = record.m_strText;
            return true;
        }
    }
    return false;
}

bool OwnerDrawMenu::IsOwnedMenu(MenuHandle handle)
{
    const std::vector<MenuHandle>& list = PopupList();
    return handle != nullptr && std::find(list.begin(), list.end(), handle) != list.end();
}

OwnerDrawMenu* OwnerDrawMenu::FromHandle(MenuHandle handle)
{
    // The handle is dereferenced only after the list confirms that it belongs to a drawn menu.
    return IsOwnedMenu(handle) ? handle->Owner() : nullptr;
}

std::size_t OwnerDrawMenu::PopupCount()
{
    return PopupList().size();
}
