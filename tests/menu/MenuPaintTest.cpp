/*
 * Paints single menu items onto a 140 by 22 white image through DrawMenuItem and PaintDrawList and
 * checks exact pixel colours, or counts of a colour in a range of columns, for each look and
 * state. Text is painted without antialiasing so glyph pixels carry exactly the ink colour. A
 * fixture then loads the menu resource into an OwnerDrawMenu and opens CMenuPopup windows on
 * screen to check item geometry, keyboard mnemonics, opening a submenu by pointer and clicking its
 * command. Commands reach the test through a callback that appends their ids, and the tests wait
 * for it since they arrive from the event loop.
 */
#include "menu/CMenuPopup.h"
#include "menu/DrawListPainter.h"
#include "menu/MenuColors.h"
#include "menu/MenuFlags.h"
#include "menu/MenuLookScope.h"
#include "menu/OwnerDrawMenu.h"
#include "platform/SystemColors.h"
#include "res/ResourceIds.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace {

constexpr int kWidth = 140;
constexpr int kHeight = 22;

QRgb Rgb(std::uint32_t colour)
{
    // Format_RGB32 images report every pixel with a full alpha byte, so the colour gets the same
    // byte before it is compared with pixel().
    return 0xFF000000u | colour;
}

QRgb Sys(SysColor colour)
{
    return Rgb(GetSysColor(colour));
}

QFont CrispFont()
{
    QFont font = MenuFont();
    // Without antialiasing, glyph edges are not blended with the background, so CountIn's exact
    // comparisons find the ink colour.
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

// One item painted on a white image of one item's size.
QImage Paint(const OwnerDrawItem& item, unsigned state, bool paletteBased = false)
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    // The white fill makes any pixel the draw list leaves untouched show up as white.
    image.fill(Qt::white);
    QPainter painter(&image);
    const MenuRect rect{0, 0, kWidth, kHeight};
    // The same rectangle goes into the request and to the painter, so op coordinates map one to
    // one onto image pixels.
    PaintDrawList(painter, DrawMenuItem({rect, state, &item, paletteBased, false}), rect, CrispFont());
    return image;
}

// How many pixels of a colour lie in columns [left, right).
int CountIn(const QImage& image, int left, int right, QRgb colour)
{
    int count = 0;
    // Only exact matches count; left and right must lie within the image's width.
    for (int x = left; x < right; ++x)
        for (int y = 0; y < image.height(); ++y)
            count += image.pixel(x, y) == colour ? 1 : 0;
    return count;
}

const OwnerDrawItem kAdd{u"&Add", MF_OWNERDRAW, ID_ADD, false};

TEST(MenuPixelsTest, FlatLook)
{
    MenuLookScope look(MenuDrawStyle::Flat, false);
    const QRgb back = Rgb(Darken(GetSysColor(SysColor::COLOR_WINDOW), 0.02));
    const QRgb selection = Rgb(Lighten(GetSysColor(SysColor::COLOR_HIGHLIGHT), 0.7));

    const QImage normal = Paint(kAdd, 0);
    // (5, 11) lies in the 23-pixel gutter, and the point near the right edge lies on the
    // background.
    EXPECT_EQ(normal.pixel(5, 11), Sys(SysColor::COLOR_BTNFACE));
    EXPECT_EQ(normal.pixel(kWidth - 2, 1), back);
    // The label starts at x 31 in the flat look, so its ink is looked for from there.
    EXPECT_GT(CountIn(normal, 31, 80, Sys(SysColor::COLOR_MENUTEXT)), 0);

    const QImage selected = Paint(kAdd, ODS_SELECTED);
    // A selected flat item is framed in the highlight colour, which both corners show, and filled
    // inside with the highlight lightened by 0.7, including the gutter.
    EXPECT_EQ(selected.pixel(0, 0), Sys(SysColor::COLOR_HIGHLIGHT));
    EXPECT_EQ(selected.pixel(kWidth - 1, kHeight - 1), Sys(SysColor::COLOR_HIGHLIGHT));
    EXPECT_EQ(selected.pixel(5, 11), selection);
    EXPECT_GT(CountIn(selected, 31, 80, Sys(SysColor::COLOR_MENUTEXT)), 0);

    // Grayed never shows as selected.
    const QImage grayed = Paint(kAdd, ODS_GRAYED | ODS_SELECTED);
    // Both gutter and corner keep the button face, and no pixel anywhere carries the selection
    // fill.
    EXPECT_EQ(grayed.pixel(5, 11), Sys(SysColor::COLOR_BTNFACE));
    EXPECT_EQ(grayed.pixel(0, 0), Sys(SysColor::COLOR_BTNFACE));
    EXPECT_EQ(CountIn(grayed, 0, kWidth, selection), 0);
    EXPECT_GT(CountIn(grayed, 31, 80, Sys(SysColor::COLOR_GRAYTEXT)), 0);
    EXPECT_EQ(CountIn(grayed, 31, 80, Sys(SysColor::COLOR_MENUTEXT)), 0);

    // The check box (1, 1)-(21, 21) with a short tick at (8, 8).
    const QImage checked = Paint(kAdd, ODS_CHECKED);
    EXPECT_EQ(checked.pixel(1, 1), Sys(SysColor::COLOR_HIGHLIGHT));
    // Inside the box: the highlight lightened by 0.85.
    EXPECT_EQ(checked.pixel(3, 3), Rgb(Lighten(GetSysColor(SysColor::COLOR_HIGHLIGHT), 0.85)));
    // The first stroke of a short tick at (8, 8) starts 2 below and is 2 tall, covering rows 10
    // and 11 of column 8 but not row 12; the seventh stroke, column 14, starts at row 8.
    EXPECT_EQ(checked.pixel(8, 10), Sys(SysColor::COLOR_MENUTEXT));
    EXPECT_EQ(checked.pixel(8, 11), Sys(SysColor::COLOR_MENUTEXT));
    EXPECT_NE(checked.pixel(8, 12), Sys(SysColor::COLOR_MENUTEXT));
    EXPECT_EQ(checked.pixel(14, 8), Sys(SysColor::COLOR_MENUTEXT));
    // Column 21 lies just right of the box, back on the gutter face.
    EXPECT_EQ(checked.pixel(21, 11), Sys(SysColor::COLOR_BTNFACE));
}

TEST(MenuPixelsTest, ClassicLook)
{
    MenuLookScope look(MenuDrawStyle::Classic, true);
    const QRgb menu = Sys(SysColor::COLOR_MENU);

    const QImage normal = Paint(kAdd, 0);
    EXPECT_EQ(normal.pixel(5, 11), menu);
    // The classic label starts at x 25.
    EXPECT_GT(CountIn(normal, 25, 80, Sys(SysColor::COLOR_MENUTEXT)), 0);

    const QImage selected = Paint(kAdd, ODS_SELECTED);
    EXPECT_EQ(selected.pixel(0, 0), Sys(SysColor::COLOR_HIGHLIGHT));
    EXPECT_GT(CountIn(selected, 25, 80, Sys(SysColor::COLOR_HIGHLIGHTTEXT)), 0);

    // Grayed and selected: highlighted, the text in the menu background.
    const QImage grayedSelected = Paint(kAdd, ODS_GRAYED | ODS_SELECTED);
    EXPECT_EQ(grayedSelected.pixel(5, 11), Sys(SysColor::COLOR_HIGHLIGHT));
    // Grayed and selected draws the text in the menu colour on the highlight.
    EXPECT_GT(CountIn(grayedSelected, 25, 80, menu), 0);
    // Grayed alone: embossed, a white copy under the gray text.
    const QImage grayed = Paint(kAdd, ODS_GRAYED);
    EXPECT_GT(CountIn(grayed, 25, 80, Sys(SysColor::COLOR_GRAYTEXT)), 0);
    // The white copy sits one pixel to the right, so its window is shifted by one as well.
    EXPECT_GT(CountIn(grayed, 26, 81, Sys(SysColor::COLOR_BTNHIGHLIGHT)), 0);

    // Check box (1, 3)-(17, 18), sunken, the full tick at (5, 7); selected,
    // the highlight starts right of it.
    const QImage checked = Paint(kAdd, ODS_CHECKED);
    // Sunken: shadow at the top-left corner, highlight at the inner bottom-right pixel, and inside
    // the menu colour lightened by 0.6.
    EXPECT_EQ(checked.pixel(1, 3), Sys(SysColor::COLOR_BTNSHADOW));
    EXPECT_EQ(checked.pixel(16, 17), Sys(SysColor::COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(checked.pixel(3, 6), Rgb(Lighten(GetSysColor(SysColor::COLOR_MENU), 0.6)));
    // A full tick at (5, 7) starts 2 below and is 3 tall, so column 5 holds ink on rows 9 to 11
    // and not on row 12.
    EXPECT_NE(checked.pixel(5, 12), Sys(SysColor::COLOR_MENUTEXT));
    for (int y = 9; y < 12; ++y)
        EXPECT_EQ(checked.pixel(5, y), Sys(SysColor::COLOR_MENUTEXT)) << y;
    const QImage checkedSelected = Paint(kAdd, ODS_CHECKED | ODS_SELECTED);
    // When selected, the box interior turns to the menu colour and the highlight begins at x 21,
    // just right of the check column.
    EXPECT_EQ(checkedSelected.pixel(3, 6), menu);
    EXPECT_EQ(checkedSelected.pixel(20, 1), menu);
    EXPECT_EQ(checkedSelected.pixel(21, 1), Sys(SysColor::COLOR_HIGHLIGHT));
}

TEST(MenuPixelsTest, PaletteBasedDisplayGetsTheClassicLook)
{
    MenuLookScope look(MenuDrawStyle::Flat, false);
    // Even under a flat scope, a palette-based surface fills the gutter with the highlight and
    // writes the text in the highlight text colour, as the classic look does.
    const QImage image = Paint(kAdd, ODS_SELECTED, true);
    EXPECT_EQ(image.pixel(5, 11), Sys(SysColor::COLOR_HIGHLIGHT));
    EXPECT_EQ(image.pixel(0, 0), Sys(SysColor::COLOR_HIGHLIGHT));
    EXPECT_GT(CountIn(image, 25, 80, Sys(SysColor::COLOR_HIGHLIGHTTEXT)), 0);
}

TEST(MenuPixelsTest, ShortcutEndsOneColumnBeforeTheRightEdge)
{
    for (MenuDrawStyle style : {MenuDrawStyle::Flat, MenuDrawStyle::Classic}) {
        MenuLookScope look(style, false);
        const OwnerDrawItem item{u"&Open\tCtrl+O", MF_OWNERDRAW, 1, false};
        const QImage image = Paint(item, 0);
        const QRgb ink = Sys(SysColor::COLOR_MENUTEXT);
        int rightmost = -1;
        // Finds the rightmost column holding any ink pixel.
        for (int x = 0; x < kWidth; ++x)
            if (CountIn(image, x, x + 1, ink) > 0)
                rightmost = x;
        // The shortcut rectangle ends at 140 - 16 = 124; glyph spacing may leave up to 4 empty
        // columns before it, hence the lower bound of 120.
        EXPECT_LT(rightmost, kWidth - 16);
        EXPECT_GE(rightmost, kWidth - 16 - 4);
        EXPECT_GT(CountIn(image, 25, 60, ink), 0);
    }
}

class MenuPopupTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so the look scope and measurer exist before the menu
    // that uses the measurer, and the scope is destroyed last.
    MenuPopupTest() { EXPECT_TRUE(m_menu.LoadMenu(IDR_MENU)); }

    CMenuPopup* Open(int position, QPoint at)
    {
        // The owner widget becomes the popup's parent; each command id the popup reports is
        // appended to m_commands.
        auto* popup = new CMenuPopup(*m_menu.GetSubMenu(position), [this](int id) { m_commands.push_back(id); },
                                     &m_owner);
        popup->Track(at);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(popup));
        return popup;
    }

    MenuLookScope m_look{MenuDrawStyle::Flat, false};
    MenuFontMeasurer m_measurer;
    OwnerDrawMenu m_menu{m_measurer};
    QWidget m_owner;
    std::vector<int> m_commands;
};

TEST_F(MenuPopupTest, OpensAtThePointWithMeasuredItems)
{
    // QPointer turns null if the popup deletes itself once it closes, which the checks below
    // allow.
    QPointer<CMenuPopup> popup = Open(1, QPoint(200, 150));
    EXPECT_EQ(popup->geometry().topLeft(), QPoint(200, 150));
    ASSERT_EQ(popup->ItemCount(), 8);
    EXPECT_EQ(popup->ItemRect(0).height(), 22);
    EXPECT_EQ(popup->ItemRect(1).height(), 3);
    // Item 2 starts below the 22-pixel item and the 3-pixel separator: border + 25.
    EXPECT_EQ(popup->ItemRect(2).top(), kPopupBorder + 25);
    const ItemSize widest = m_menu.MeasureItem(m_menu.GetSubMenu(1)->Items()[4].get());
    // The expected width is that of item 4 plus a border on each side, so item 4 is taken to be
    // the widest.
    EXPECT_EQ(popup->width(), widest.width + 2 * kPopupBorder);

    // The mnemonic of "E&xit" in upper case runs it after the popup closed.
    QTest::keyClick(popup.data(), Qt::Key_X, Qt::ShiftModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m_commands.empty(); }, 2000));
    EXPECT_TRUE(popup.isNull() || !popup->isVisible());
    EXPECT_EQ(m_commands, (std::vector<int>{ID_MENU_EXIT}));
}

TEST_F(MenuPopupTest, PointerOpensSubmenuAndClickRunsItsCommand)
{
    QPointer<CMenuPopup> popup = Open(0, QPoint(100, 100));
    const QRect help = popup->ItemRect(7);
    QTest::mouseMove(popup.data(), help.center());
    // Hovering opens the submenu after a delay, so the test waits for it instead of checking at
    // once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup->SubPopup() != nullptr; }, 2000));
    QPointer<CMenuPopup> sub = popup->SubPopup();
    EXPECT_EQ(popup->Selected(), 7);
    EXPECT_EQ(sub->ItemCount(), 4);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sub.data()));
    // Clicking the last submenu item runs its command and closes the whole chain, the parent popup
    // included.
    QTest::mouseClick(sub.data(), Qt::LeftButton, {}, sub->ItemRect(3).center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m_commands.empty(); }, 2000));
    EXPECT_EQ(m_commands, (std::vector<int>{ID_ABOUT}));
    EXPECT_TRUE(popup.isNull() || !popup->isVisible());

    // Separators and grayed items do nothing.
    m_commands.clear();
    popup = Open(0, QPoint(100, 100));
    // Activating item 4, a separator, must run nothing.
    popup->Activate(4);
    // Grays item 0 in the underlying menu while the popup is open, then tries to activate it.
    m_menu.GetSubMenu(0)->Menu()->SetState(0, MF_GRAYED);
    popup->Activate(0);
    // Lets queued events run so that a command sent late would still show up before the check.
    QTest::qWait(50);
    EXPECT_TRUE(m_commands.empty());
    EXPECT_TRUE(popup->isVisible());
    // This popup stays open after the failed activations, so the test closes it.
    popup->close();
}

} // namespace
