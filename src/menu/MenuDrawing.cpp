/*
 * Computes the size of each drawn menu item and the painting it needs, without painting anything.
 * Each item's painting becomes a DrawList of fills, ellipses and texts that DrawListPainter later
 * paints. DrawMenuItem picks the flat or the classic look from MenuLook's style and the palette
 * flag of the surface. Colours come from the system colours, often passed through Lighten or
 * Darken. Sizes, margins and the icon column come from MenuLook, so measuring and drawing agree
 * only while those settings stay the same between the two calls.
 */
#include "menu/MenuDrawing.h"

#include "menu/MenuColors.h"
#include "menu/MenuFlags.h"
#include "menu/MenuLook.h"
#include "menu/OwnerDrawItem.h"
#include "menu/TextMeasurer.h"
#include "platform/Metrics.h"
#include "platform/SystemColors.h"

#include <algorithm>
#include <array>

namespace {

std::uint32_t Sys(SysColor colour)
{
    return GetSysColor(colour);
}

void Fill(DrawList& list, MenuRect rect, std::uint32_t colour)
{
    list.ops.push_back({DrawOp::Kind::Fill, rect, colour, {}, TextAlign::Left});
}

void Frame(DrawList& list, MenuRect r, std::uint32_t colour)
{
    // Because right and bottom are exclusive, the four one-pixel fills lie just inside the
    // rectangle's edges.
    Fill(list, {r.left, r.top, r.right, r.top + 1}, colour);
    Fill(list, {r.left, r.bottom - 1, r.right, r.bottom}, colour);
    Fill(list, {r.left, r.top, r.left + 1, r.bottom}, colour);
    Fill(list, {r.right - 1, r.top, r.right, r.bottom}, colour);
}

// An etched line on the top side of a rectangle starting at y: shadow above,
// highlight below.
void EtchedTop(DrawList& list, int left, int right, int y)
{
    Fill(list, {left, y, right, y + 1}, Sys(SysColor::COLOR_BTNSHADOW));
    Fill(list, {left, y + 1, right, y + 2}, Sys(SysColor::COLOR_BTNHIGHLIGHT));
}

// A one-pixel sunken edge: shadow on the top and left, highlight on the
// bottom and right.
void SunkenEdge(DrawList& list, MenuRect r)
{
    const std::uint32_t shadow = Sys(SysColor::COLOR_BTNSHADOW);
    const std::uint32_t light = Sys(SysColor::COLOR_BTNHIGHLIGHT);
    Fill(list, {r.left, r.top, r.right, r.top + 1}, shadow);
    Fill(list, {r.left, r.top, r.left + 1, r.bottom}, shadow);
    Fill(list, {r.left, r.bottom - 1, r.right, r.bottom}, light);
    Fill(list, {r.right - 1, r.top, r.right, r.bottom}, light);
}

// The label left and the shortcut right of the text rectangle, whose right
// edge moves left by the icon column when there is a shortcut.
void AddTexts(DrawList& list, const std::u16string& text, MenuRect rect, std::uint32_t colour)
{
    if (text.empty()) {
        return;
    }
    const bool hasTab = text.find(u'\t') != std::u16string::npos;
    if (hasTab) {
        // With the default iconWidth of 16, the right edge moves 16 pixels left, so right-aligned
        // shortcuts stop short of the item's edge.
        rect.right -= MenuLook::Settings().iconWidth;
    }
    list.ops.push_back({DrawOp::Kind::Text, rect, colour, LabelOf(text), TextAlign::Left});
    if (hasTab) {
        // The label comes from the text before the first tab and the shortcut from the text after
        // the last tab; both use the same rectangle.
        list.ops.push_back({DrawOp::Kind::Text, rect, colour, ShortcutOf(text), TextAlign::Right});
    }
}

MenuRect Shifted(MenuRect r, int dx, int dy)
{
    return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

bool IsSeparator(const OwnerDrawItem* item)
{
    // An item with no record (nullptr) counts as a non-separator.
    return item != nullptr && (item->m_nFlags & MF_SEPARATOR) != 0;
}

} // namespace

std::u16string LabelOf(const std::u16string& text)
{
    // With no tab, find returns npos and the whole text is the label. For example, "&Open\tCtrl+O"
    // gives the label "&Open" and the shortcut "Ctrl+O".
    return text.substr(0, text.find(u'\t'));
}

std::u16string ShortcutOf(const std::u16string& text)
{
    const auto tab = text.rfind(u'\t');
    return tab == std::u16string::npos ? std::u16string() : text.substr(tab + 1);
}

ItemSize MeasureMenuItem(const OwnerDrawItem& item, const TextMeasurer& measurer)
{
    const MenuSettings& settings = MenuLook::Settings();
    const bool flat = MenuLook::Style() == MenuDrawStyle::Flat;
    const int margin = MenuLook::Margin();
    const int menuHeight = GetSystemMetrics(SystemMetric::SM_CYMENU);
    if ((item.m_nFlags & MF_SEPARATOR) != 0) {
        // A separator has width 0, so only text items set the popup's width. In the flat style it
        // is 3 pixels tall. In the classic style, where Margin is 4, it is max(19 / 2 = 9,
        // SM_CYMENU / 2).
        return {0, flat ? 3 : std::max((settings.iconHeight + margin) / 2, menuHeight / 2)};
    }
    const int textWidth = measurer.TextWidth(item.m_strText);
    // With the default settings, a flat item is text + 16 + 7 + 8 = text + 31 pixels wide, and a
    // classic item is text + 33.
    const int width = flat ? textWidth + settings.iconWidth + margin + 8 : textWidth + 2 * settings.iconWidth + 1;
    // The default height is 15 + margin (22 when flat with the wide margin, 19 when classic), or
    // the system menu height if that is larger.
    return {width, std::max(settings.iconHeight + margin, menuHeight)};
}

void AddCheckMark(DrawList& list, CheckMark mark, int x, int y)
{
    const std::uint32_t ink = Sys(SysColor::COLOR_MENUTEXT);
    if (mark == CheckMark::Bullet) {
        list.ops.push_back({DrawOp::Kind::Ellipse, {x, y, x + 6, y + 6}, ink, {}, TextAlign::Left});
        return;
    }
    constexpr std::array<int, 7> kStart{2, 3, 4, 3, 2, 1, 0};
    constexpr std::array<int, 7> kEnd{5, 6, 7, 6, 5, 4, 3};
    const int shorten = mark == CheckMark::ShortTick ? 1 : 0;
    for (int k = 0; k < 7; ++k) {
        const auto index = static_cast<std::size_t>(k);
        // Column k of the tick fills from kStart to kEnd. Every column spans 3 pixels, and the
        // short tick takes one pixel off the bottom of each column.
        Fill(list, {x + k, y + kStart[index], x + k + 1, y + kEnd[index] - shorten}, ink);
    }
}

DrawList DrawMenuItem(const DrawItemRequest& request)
{
    // A palette-based surface always gets the classic look, even when the style is flat.
    if (MenuLook::Style() == MenuDrawStyle::Flat && !request.paletteBased) {
        return DrawFlatItem(request);
    }
    return DrawClassicItem(request);
}

DrawList DrawFlatItem(const DrawItemRequest& request)
{
    const MenuSettings& settings = MenuLook::Settings();
    const bool themed = MenuLook::IsThemed();
    const int margin = MenuLook::Margin();
    // The gutter is the column left of the text, free for the check mark. With the defaults it is
    // 7 + 16 = 23 pixels wide.
    const int gutter = margin + settings.iconWidth;
    const MenuRect r = request.rect;
    const std::uint32_t highlight = Sys(SysColor::COLOR_HIGHLIGHT);
    const std::uint32_t gutterColour =
        themed ? Sys(SysColor::COLOR_BTNFACE) : Lighten(Sys(SysColor::COLOR_BTNFACE), 0.25);
    const std::uint32_t back = Darken(Sys(SysColor::COLOR_WINDOW), 0.02);
    const std::uint32_t selection = Lighten(highlight, themed ? 0.7 : 0.85);
    const MenuRect gutterRect{r.left, r.top, r.left + gutter, r.bottom};

    DrawList list;
    const bool grayed = (request.state & ODS_GRAYED) != 0;
    bool selected = (request.state & ODS_SELECTED) != 0;
    if (grayed) {
        // A grayed item keeps its highlight only when highlightGrayedFlat is set, and it is always
        // composed offscreen.
        selected = selected && settings.highlightGrayedFlat;
        list.offscreen = true;
    }
    // A separator returns here, so it never gets a check box or text. Its gutter is filled after
    // the line, so the gutter stays unbroken.
    if (IsSeparator(request.item)) {
        Fill(list, r, back);
        EtchedTop(list, r.left + gutter + margin, r.right, r.top + r.Height() / 2);
        Fill(list, gutterRect, gutterColour);
        return list;
    }
    if (selected) {
        // The selection covers the whole row, gutter included, so the gutter colour is drawn only
        // for unselected items.
        Fill(list, r, selection);
        Frame(list, r, highlight);
    } else {
        Fill(list, r, back);
        Fill(list, gutterRect, gutterColour);
    }
    if ((request.state & ODS_CHECKED) != 0) {
        const MenuRect box{r.left + 1, r.top + 1, r.left + gutter - 2, r.bottom - 1};
        Fill(list, box, Lighten(highlight, selected ? 0.55 : 0.85));
        Frame(list, box, highlight);
        // These offsets centre the 6-pixel mark. For example, a 23-pixel gutter gives a box 20
        // pixels wide and dx = 10 - 3 = 7; a box narrower than 6 puts the mark at its corner.
        const int dx = box.Width() < 6 ? 0 : box.Width() / 2 - 3;
        const int dy = box.Height() < 6 ? 0 : box.Height() / 2 - 3;
        AddCheckMark(list, request.hasCheckImage ? CheckMark::Bullet : CheckMark::ShortTick, box.left + dx,
                     box.top + dy);
    }
    // An item without a record is painted with its background and check box only.
    if (request.item == nullptr) {
        return list;
    }
    const std::uint32_t grayText = Sys(SysColor::COLOR_GRAYTEXT);
    // Grayed text is the gray text colour, lightened by 0.4 unless the desktop is themed.
    const std::uint32_t ink = grayed ? (themed ? grayText : Lighten(grayText, 0.4)) : Sys(SysColor::COLOR_MENUTEXT);
    // The text rectangle starts 8 pixels past the gutter and sits one pixel higher than the item.
    AddTexts(list, request.item->m_strText, {r.left + gutter + 8, r.top - 1, r.right, r.bottom - 1}, ink);
    return list;
}

DrawList DrawClassicItem(const DrawItemRequest& request)
{
    const MenuSettings& settings = MenuLook::Settings();
    const MenuRect r = request.rect;
    const std::uint32_t back = MenuLook::IsThemed() ? Sys(SysColor::COLOR_BTNFACE) : Sys(SysColor::COLOR_MENU);
    const bool grayed = (request.state & ODS_GRAYED) != 0;
    const bool checked = (request.state & ODS_CHECKED) != 0;
    // In the classic look, a grayed item shows the highlight only when highlightGrayedClassic is
    // set.
    const bool selected = (request.state & ODS_SELECTED) != 0 && (!grayed || settings.highlightGrayedClassic);

    DrawList list;
    Fill(list, r, back);
    if (IsSeparator(request.item)) {
        EtchedTop(list, r.left, r.right, r.top + r.Height() / 2);
        return list;
    }
    std::uint32_t ink = Sys(SysColor::COLOR_MENUTEXT);
    if (selected) {
        // For a checked item, the highlight starts past the check box, so the box keeps its own
        // fill.
        const int left = checked ? r.left + settings.iconWidth + 5 : r.left;
        Fill(list, {left, r.top, r.right, r.bottom}, Sys(SysColor::COLOR_HIGHLIGHT));
        ink = Sys(SysColor::COLOR_HIGHLIGHTTEXT);
    }
    if (checked) {
        // d centres the box of iconHeight pixels vertically, with 2 pixels added below the item's
        // top. For example, a row 25 pixels tall gives d = (25 - 15 - 4) / 2 = 3, and a row 19
        // tall gives 0.
        const int d = std::max(0, (r.Height() - settings.iconHeight - 4) / 2);
        const MenuRect box{r.left + 1, r.top + d + 2, r.left + settings.iconWidth + 1,
                           r.top + d + settings.iconHeight + 2};
        Fill(list, box, selected ? back : Lighten(back, 0.6));
        // The sunken edge is added only when the environment's version code is above 1.
        if (MenuLook::Environment().versionCode > 1) {
            SunkenEdge(list, box);
        }
        if (request.hasCheckImage) {
            AddCheckMark(list, CheckMark::Bullet, box.left + 5, box.top + 4);
        } else {
            AddCheckMark(list, CheckMark::FullTick, box.left + 4, box.top + 4);
        }
    }
    if (request.item == nullptr) {
        return list;
    }
    const MenuRect textRect{r.left + settings.iconWidth + 9, r.top - 1, r.right, r.bottom - 1};
    const std::u16string& text = request.item->m_strText;
    if (!grayed) {
        AddTexts(list, text, textRect, ink);
    } else if (selected) {
        AddTexts(list, text, textRect, back);
    } else {
        // An unselected grayed item gets an embossed look: a highlight copy offset by (1, 1) is
        // drawn first, and the gray text is drawn over it.
        AddTexts(list, text, Shifted(textRect, 1, 1), Sys(SysColor::COLOR_BTNHIGHLIGHT));
        AddTexts(list, text, textRect, Sys(SysColor::COLOR_GRAYTEXT));
    }
    return list;
}

std::uint32_t PopupBackground(bool paletteBased)
{
    // This makes the same choice as DrawMenuItem, and the flat colour matches the flat item
    // background, so the frame around the items blends with them.
    if (MenuLook::Style() == MenuDrawStyle::Flat && !paletteBased) {
        return Darken(Sys(SysColor::COLOR_WINDOW), 0.02);
    }
    return MenuLook::IsThemed() ? Sys(SysColor::COLOR_BTNFACE) : Sys(SysColor::COLOR_MENU);
}
