// Feeds arbitrary bytes to the menu template reader and to the drawn menu
// built from it. A template that reads must write back to bytes that read the
// same, and the menu must load exactly when the reader accepts; the loaded
// menu is then walked, measured, drawn and asked for texts and mnemonics.
#include "menu/MenuDrawing.h"
#include "menu/MenuFlags.h"
#include "menu/MenuTemplate.h"
#include "menu/OwnerDrawMenu.h"
#include "menu/TextMeasurer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// Every character is six pixels wide, a tab none.
class FixedWidthMeasurer : public TextMeasurer {
public:
    int TextWidth(std::u16string_view text) const override
    {
        int width = 0;
        for (char16_t character : text)
            width += character == u'\t' ? 0 : 6;
        return width;
    }
};

void PutWord(std::vector<std::uint8_t>& bytes, std::uint16_t word)
{
    bytes.push_back(static_cast<std::uint8_t>(word & 0xff));
    bytes.push_back(static_cast<std::uint8_t>(word >> 8));
}

// The template of items, with no padding after its header.
std::vector<std::uint8_t> WriteTemplate(const std::vector<TemplateItem>& items)
{
    std::vector<std::uint8_t> bytes;
    PutWord(bytes, 0);
    PutWord(bytes, 0);
    for (const TemplateItem& item : items) {
        PutWord(bytes, item.flags);
        if ((item.flags & MF_POPUP) == 0)
            PutWord(bytes, item.id);
        for (char16_t unit : item.text)
            PutWord(bytes, static_cast<std::uint16_t>(unit));
        PutWord(bytes, 0);
    }
    return bytes;
}

// Measures, draws and reads back every item of a level and of its popups.
void Walk(OwnerDrawMenu& menu, char16_t key)
{
    std::u16string text;
    for (int position = 0; position < static_cast<int>(menu.Items().size()); ++position) {
        const OwnerDrawItem& item = *menu.Items()[static_cast<std::size_t>(position)];
        const ItemSize size = menu.MeasureItem(&item);
        Check(size.width >= 0 && size.height >= 0);
        for (unsigned state : {0u, ODS_SELECTED | ODS_CHECKED, ODS_GRAYED | ODS_DISABLED}) {
            DrawItemRequest request;
            request.rect = {0, 0, size.width, size.height};
            request.state = state;
            request.item = &item;
            menu.DrawItem(request);
        }
        Check(menu.GetMenuText(static_cast<std::uintptr_t>(position), text, true));
        if (OwnerDrawMenu* popup = menu.GetSubMenu(position)) {
            popup->SyncWithMenu();
            popup->FindKeyboardShortcut(key, MF_POPUP, popup);
            Walk(*popup, key);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    const std::optional<std::vector<TemplateItem>> items = ReadMenuTemplate(bytes);
    if (items) {
        Check(!items->empty());
        const std::optional<std::vector<TemplateItem>> again = ReadMenuTemplate(WriteTemplate(*items));
        Check(again && *again == *items);
    }

    const FixedWidthMeasurer measurer;
    OwnerDrawMenu menu(measurer);
    Check(menu.LoadMenu(bytes) == items.has_value());
    if (!items)
        return 0;
    const char16_t key = size > 0 ? static_cast<char16_t>(data[size - 1]) : u'a';
    menu.FindKeyboardShortcut(key, MF_POPUP, &menu);
    Walk(menu, key);
    std::u16string text;
    for (const TemplateItem& item : *items)
        if (item.id != 0)
            menu.GetMenuText(item.id, text, false);
    return 0;
}
