#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct OwnerDrawItem;
class TextMeasurer;

// A rectangle in pixels; right and bottom are outside it.
struct MenuRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const MenuRect&) const = default;
};

enum class TextAlign {
    Left,
    Right,
};

// One step of painting an item. Lines, frames, edges and ticks are fills of
// thin rectangles; texts are single lines, vertically centred, with "&" marking
// the underlined mnemonic.
struct DrawOp {
    enum class Kind {
        Fill,
        Ellipse,
        Text,
    };
    Kind kind = Kind::Fill;
    MenuRect rect;
    std::uint32_t colour = 0; // 0xRRGGBB
    std::u16string text;
    TextAlign align = TextAlign::Left;

    bool operator==(const DrawOp&) const = default;
};

// What painting one item takes, in order. `offscreen` asks the painter to
// compose the item apart and copy it to the screen at once.
struct DrawList {
    std::vector<DrawOp> ops;
    bool offscreen = false;
};

// A draw request for one item: its rectangle, its ODS_ state bits, its record
// (nullptr when it has none), whether the surface draws through a palette, and
// whether the item has a check-mark image of its own (a bullet, not a tick).
struct DrawItemRequest {
    MenuRect rect;
    unsigned state = 0;
    const OwnerDrawItem* item = nullptr;
    bool paletteBased = false;
    bool hasCheckImage = false;
};

struct ItemSize {
    int width = 0;
    int height = 0;
    bool operator==(const ItemSize&) const = default;
};

// The size of an item in the current style; text widths from `measurer`.
ItemSize MeasureMenuItem(const OwnerDrawItem& item, const TextMeasurer& measurer);

// The painting of an item: the flat look when the style is flat and the
// surface has no palette, else the classic look.
DrawList DrawMenuItem(const DrawItemRequest& request);
DrawList DrawFlatItem(const DrawItemRequest& request);
DrawList DrawClassicItem(const DrawItemRequest& request);

// The check mark at (x, y) in the menu text colour: a bullet (a 6 x 6
// ellipse) or a tick of seven one-pixel strokes, 3 pixels tall when full, 2
// when short.
enum class CheckMark {
    FullTick,
    ShortTick,
    Bullet,
};
void AddCheckMark(DrawList& list, CheckMark mark, int x, int y);

// The label (before the first tab) and the shortcut (after the last tab, empty
// without a tab) of an item's text.
std::u16string LabelOf(const std::u16string& text);
std::u16string ShortcutOf(const std::u16string& text);

// The background of a popup around its items, in the look DrawMenuItem picks.
std::uint32_t PopupBackground(bool paletteBased);
