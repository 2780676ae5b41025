/*
 * Tests measuring and drawing of owner-drawn menu items without painting any pixels. Items come
 * from TextItem or SeparatorItem. They are measured by MeasureMenuItem with FixedMeasurer's
 * 7-pixel characters, or drawn by DrawMenuItem, DrawFlatItem or DrawClassicItem into a DrawList
 * whose ops are then inspected. Each test first sets the process-wide look through a
 * MenuLookScope, because the expected sizes and colours change with it, and the scope puts the
 * previous look back afterwards. FirstFill and Texts pick out the background fill and the text
 * ops. Expected colours are built from GetSysColor with Lighten and Darken, so they follow the
 * palette of the machine.
 */
#include "menu/MenuColors.h"
#include "menu/MenuDrawing.h"
#include "menu/MenuFlags.h"
#include "menu/MenuLookScope.h"
#include "menu/OwnerDrawItem.h"
#include "platform/SystemColors.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Flags hold only MF_OWNERDRAW, so the item is plain text; the third field is set to 100, the slot
// that takes an id such as ID_ADD in the pixel tests.
OwnerDrawItem TextItem(std::u16string text)
{
    return {std::move(text), MF_OWNERDRAW, 100, false};
}

// Combines MF_SEPARATOR with MF_OWNERDRAW and an empty text; the measure tests expect such an item
// to get width 0 whatever the style.
OwnerDrawItem SeparatorItem()
{
    return {u"", MF_SEPARATOR | MF_OWNERDRAW, 0, false};
}

// Expected colours are read from the same system palette at run time rather than written as fixed
// values.
std::uint32_t Sys(SysColor colour)
{
    return GetSysColor(colour);
}

// The colour of the first fill covering the whole item, and the texts drawn.
std::uint32_t FirstFill(const DrawList& list)
{
    // An empty list gives all ones instead of calling front() on an empty vector, which would be
    // undefined.
    return list.ops.empty() ? 0xFFFFFFFFu : list.ops.front().colour;
}

std::vector<DrawOp> Texts(const DrawList& list)
{
    std::vector<DrawOp> texts;
    // Keeps the Text ops in their drawing order, so index 0 is the first text drawn: the label, or
    // in the classic grayed look the raised copy under it.
    std::copy_if(list.ops.begin(), list.ops.end(), std::back_inserter(texts),
                 [](const DrawOp& op) { return op.kind == DrawOp::Kind::Text; });
    return texts;
}

TEST(MenuMeasureTest, SizesInBothStyles)
{
    FixedMeasurer measurer;
    struct Case {
        MenuDrawStyle style;
        OwnerDrawItem item;
        ItemSize size;
    };
    // The ampersand is measured as a character, so "E&xit" counts 5; an empty text measures 0,
    // giving 0 + 16 + 7 + 8 = 31 wide in the flat style; "Go\tF5" is also five characters with the
    // tab, hence the same 66 as "E&xit".
    const Case cases[] = {
        // 5 characters: 35 + icon column 16 + margin 7 + 8; height 15 + 7.
        {MenuDrawStyle::Flat, TextItem(u"E&xit"), {66, 22}},
        // 35 + 2 * 16 + 1; height max(15 + 4, menu height 19).
        {MenuDrawStyle::Classic, TextItem(u"E&xit"), {68, 19}},
        {MenuDrawStyle::Flat, SeparatorItem(), {0, 3}},
        // max((15 + 4) / 2, 19 / 2)
        {MenuDrawStyle::Classic, SeparatorItem(), {0, 9}},
        // The whole text counts, tab and shortcut included; an empty text
        // still gets the least height.
        {MenuDrawStyle::Flat, TextItem(u"Go\tF5"), {66, 22}},
        {MenuDrawStyle::Flat, TextItem(u""), {31, 22}},
    };
    // A fresh scope for each case, so one case's look ends before the next begins.
    for (const Case& c : cases) {
        MenuLookScope look(c.style, false);
        // The style is streamed as a number so a failure names the case.
        EXPECT_EQ(MeasureMenuItem(c.item, measurer), c.size) << static_cast<int>(c.style);
    }
}

TEST(MenuMeasureTest, NarrowMarginStillKeepsTheMenuHeight)
{
    MenuLookScope look(MenuDrawStyle::Flat, false);
    // Must follow the scope's construction: the scope copies the settings when it is built and
    // restores that copy when it goes, which also undoes this change. Width becomes 7 + 16 + 4 + 8
    // = 35; height 15 + 4 = 19 still meets the menu height of 19.
    MenuLook::Settings().wideMargin = false;
    FixedMeasurer measurer;
    EXPECT_EQ(MeasureMenuItem(TextItem(u"A"), measurer), (ItemSize{7 + 16 + 4 + 8, 19}));
}

TEST(MenuDrawTest, PaletteBasedSurfaceDrawsClassicWithFlatMeasures)
{
    MenuLookScope look(MenuDrawStyle::Flat, false);
    const OwnerDrawItem item = TextItem(u"&Add");
    // Fields in order: item rectangle, state flags, item, paletteBased set to true, and a last
    // flag left false.
    DrawItemRequest request{{0, 0, 100, 22}, 0, &item, true, false};
    const DrawList palette = DrawMenuItem(request);
    // Only paletteBased changes between the two draws, so every difference comes from that flag.
    request.paletteBased = false;
    const DrawList flat = DrawMenuItem(request);
    EXPECT_EQ(FirstFill(palette), Sys(SysColor::COLOR_BTNFACE));
    // On a palette-based surface the text starts at x 25, as in the classic look, and the
    // rectangle is the item's moved up one pixel.
    EXPECT_EQ(Texts(palette).front().rect, (MenuRect{25, -1, 100, 21}));
    EXPECT_EQ(FirstFill(flat), Darken(Sys(SysColor::COLOR_WINDOW), 0.02));
    EXPECT_EQ(Texts(flat).front().rect, (MenuRect{31, -1, 100, 21}));
    FixedMeasurer measurer;
    // Measuring still follows the flat style (separator height 3, not the classic 9) even though
    // drawing switched to classic colours.
    EXPECT_EQ(MeasureMenuItem(SeparatorItem(), measurer).height, 3);
}

TEST(MenuDrawTest, ClassicThemeLightensGutterAndSelectionMore)
{
    const OwnerDrawItem item = TextItem(u"&Add");
    const DrawItemRequest normal{{0, 0, 100, 22}, 0, &item, false, false};
    const DrawItemRequest selected{{0, 0, 100, 22}, ODS_SELECTED, &item, false, false};
    struct Case {
        bool classicTheme;
        double gutter;
        double selection;
    };
    // The second argument of the scope sets the classic-theme flag; the gutter is lightened by 0
    // or 0.25 and the selection by 0.7 or 0.85.
    for (const Case& c : {Case{false, 0.0, 0.7}, Case{true, 0.25, 0.85}}) {
        MenuLookScope look(MenuDrawStyle::Flat, c.classicTheme);
        const DrawList plain = DrawFlatItem(normal);
        // Op 0 is the item background, and op 1 is the gutter, 23 pixels wide down the left side.
        EXPECT_EQ(plain.ops.at(1).rect, (MenuRect{0, 0, 23, 22}));
        const std::uint32_t face = Sys(SysColor::COLOR_BTNFACE);
        // A gutter amount of 0 expects the button face colour itself rather than a call to Lighten
        // with zero.
        EXPECT_EQ(plain.ops.at(1).colour, c.gutter == 0.0 ? face : Lighten(face, c.gutter));
        EXPECT_EQ(FirstFill(DrawFlatItem(selected)), Lighten(Sys(SysColor::COLOR_HIGHLIGHT), c.selection));
    }
}

TEST(MenuDrawTest, GrayedItemsFollowEachLook)
{
    const OwnerDrawItem item = TextItem(u"&Pause");
    // Grayed and selected at once is the case where the looks differ most.
    const DrawItemRequest request{{0, 0, 100, 22}, ODS_GRAYED | ODS_SELECTED, &item, false, false};
    {
        MenuLookScope look(MenuDrawStyle::Flat, false);
        const DrawList flat = DrawFlatItem(request);
        // The flat look is expected to ask for offscreen drawing here, and to paint the unselected
        // background because grayed items show no selection.
        EXPECT_TRUE(flat.offscreen);
        EXPECT_EQ(FirstFill(flat), Darken(Sys(SysColor::COLOR_WINDOW), 0.02));
        EXPECT_EQ(Texts(flat).front().colour, Sys(SysColor::COLOR_GRAYTEXT));
    }
    {
        MenuLookScope look(MenuDrawStyle::Flat, true);
        // With the classic theme the flat look lightens the gray text by 0.4.
        EXPECT_EQ(Texts(DrawFlatItem(request)).front().colour, Lighten(Sys(SysColor::COLOR_GRAYTEXT), 0.4));
    }
    {
        MenuLookScope look(MenuDrawStyle::Classic, true);
        const DrawList selected = DrawClassicItem(request);
        // The classic style still shows the selection on a grayed item and writes the text in the
        // menu colour on it.
        EXPECT_EQ(selected.ops.at(1).colour, Sys(SysColor::COLOR_HIGHLIGHT));
        EXPECT_EQ(Texts(selected).front().colour, Sys(SysColor::COLOR_MENU));
        const DrawList unselected = DrawClassicItem({{0, 0, 100, 22}, ODS_GRAYED, &item, false, false});
        const auto texts = Texts(unselected);
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts[0].colour, Sys(SysColor::COLOR_BTNHIGHLIGHT));
        // The raised copy is the gray text's rectangle (25, -1, 100, 21) moved one right and one
        // down; being drawn first, it lies under the gray text and appears as an emboss.
        EXPECT_EQ(texts[0].rect, (MenuRect{26, 0, 101, 22}));
        EXPECT_EQ(texts[1].colour, Sys(SysColor::COLOR_GRAYTEXT));
        EXPECT_EQ(texts[1].rect, (MenuRect{25, -1, 100, 21}));
    }
}

TEST(MenuDrawTest, LabelLeftShortcutRightOneColumnBeforeTheEdge)
{
    MenuLookScope look(MenuDrawStyle::Flat, false);
    // Spaces before the tab stay part of the label.
    const OwnerDrawItem item = TextItem(u"&Open   \tCtrl+O");
    const auto texts = Texts(DrawFlatItem({{0, 10, 120, 32}, 0, &item, false, false}));
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, u"&Open   ");
    EXPECT_EQ(texts[0].align, TextAlign::Left);
    EXPECT_EQ(texts[1].text, u"Ctrl+O");
    EXPECT_EQ(texts[1].align, TextAlign::Right);
    // The shortcut's right edge is 120 - 16 = 104, and its top is 10 - 1 = 9, the item's top moved
    // up one like the label.
    EXPECT_EQ(texts[1].rect, (MenuRect{31, 9, 104, 31}));
    // With two tabs the label takes what precedes the first and the shortcut what follows the
    // last, so the middle part "b" is drawn in neither.
    EXPECT_EQ(LabelOf(u"a\tb\tc"), u"a");
    EXPECT_EQ(ShortcutOf(u"a\tb\tc"), u"c");
    // A null item draws no text at all.
    EXPECT_TRUE(Texts(DrawFlatItem({{0, 0, 120, 22}, 0, nullptr, false, false})).empty());
}

TEST(MenuDrawTest, CheckMarksAreTicksOrBullets)
{
    struct Case {
        CheckMark mark;
        int strokeHeight;
    };
    // Each tick is seven one-pixel columns whose tops drop 2, 3, 4 and then rise 3, 2, 1, 0 below
    // y; a full tick has strokes 3 tall and a short tick 2. Example: the first full stroke at (10,
    // 20) covers (10, 22)-(11, 25).
    for (const Case c : {Case{CheckMark::FullTick, 3}, Case{CheckMark::ShortTick, 2}}) {
        DrawList list;
        AddCheckMark(list, c.mark, 10, 20);
        ASSERT_EQ(list.ops.size(), 7u);
        const int starts[] = {2, 3, 4, 3, 2, 1, 0};
        for (int k = 0; k < 7; ++k) {
            const DrawOp& stroke = list.ops[static_cast<std::size_t>(k)];
            EXPECT_EQ(stroke.rect, (MenuRect{10 + k, 20 + starts[k], 11 + k, 20 + starts[k] + c.strokeHeight}));
            EXPECT_EQ(stroke.colour, Sys(SysColor::COLOR_MENUTEXT));
        }
    }
    DrawList bullet;
    AddCheckMark(bullet, CheckMark::Bullet, 3, 4);
    ASSERT_EQ(bullet.ops.size(), 1u);
    EXPECT_EQ(bullet.ops[0].kind, DrawOp::Kind::Ellipse);
    // A bullet is one 6 by 6 ellipse whose corner is the given point.
    EXPECT_EQ(bullet.ops[0].rect, (MenuRect{3, 4, 9, 10}));
}

TEST(MenuDrawTest, SeparatorsEtchAcrossTheMiddle)
{
    const OwnerDrawItem item = SeparatorItem();
    {
        MenuLookScope look(MenuDrawStyle::Flat, false);
        const DrawList flat = DrawFlatItem({{0, 0, 100, 3}, 0, &item, false, false});
        // Flat separator ops: background, two one-pixel etch lines at rows 1 and 2 from x 30 to
        // the right edge, and then the gutter, drawn last over the left side.
        ASSERT_EQ(flat.ops.size(), 4u);
        EXPECT_EQ(flat.ops[1].rect, (MenuRect{30, 1, 100, 2}));
        EXPECT_EQ(flat.ops[2].rect, (MenuRect{30, 2, 100, 3}));
        EXPECT_EQ(flat.ops[3].rect, (MenuRect{0, 0, 23, 3}));
        EXPECT_TRUE(Texts(flat).empty());
    }
    {
        MenuLookScope look(MenuDrawStyle::Classic, false);
        const DrawList classic = DrawClassicItem({{0, 0, 100, 9}, 0, &item, false, false});
        ASSERT_EQ(classic.ops.size(), 3u);
        // The classic separator draws a single etch line at row 4 = 9 / 2 across the whole width.
        EXPECT_EQ(classic.ops[1].rect, (MenuRect{0, 4, 100, 5}));
    }
}

} // namespace
