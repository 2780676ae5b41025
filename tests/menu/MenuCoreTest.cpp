/*
 * Tests the owner-drawn menu layer and the helpers around it. A menu resource is loaded into a
 * tree of OwnerDrawMenu objects, and each level is turned into Shown values by LevelOf so that one
 * comparison checks it against the expected tables. The fixture tests also cover a static registry
 * of popups, counted by PopupCount, along with mnemonics, text lookup, syncing after plain menu
 * edits and shortcut alignment. The free tests cover raw template parsing, colour shading, classic
 * theme detection, reading the theme name from a settings file and popup placement.
 */
#include "menu/MenuColors.h"
#include "menu/MenuFlags.h"
#include "menu/MenuTemplate.h"
#include "menu/OwnerDrawMenu.h"
#include "menu/PopupPlacement.h"
#include "menu/MenuLookScope.h"
#include "platform/DesktopLook.h"
#include "platform/SystemColors.h"
#include "res/MenuResources.h"
#include "res/ResourceIds.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// What a menu level shows: per item its text, command id (0 for separators
// and popup entries) and, for a popup entry, its own items.
struct Shown {
    std::u16string text;
    std::uintptr_t id = 0;
    bool separator = false;
    std::vector<Shown> popup;

    // Defaulted comparison checks every field, including the nested popup vector recursively, so
    // one EXPECT_EQ compares a whole menu tree.
    bool operator==(const Shown&) const = default;
};

Shown Item(std::u16string text, std::uintptr_t id)
{
    return {std::move(text), id, false, {}};
}

Shown Separator()
{
    return {u"", 0, true, {}};
}

Shown Popup(std::u16string text, std::vector<Shown> items)
{
    return {std::move(text), 0, false, std::move(items)};
}

// Walks the item records by position: a popup record recurses into GetSubMenu at the same position
// and keeps only its text, since Popup sets id 0, while other records keep text, id and the
// separator bit.
std::vector<Shown> LevelOf(const OwnerDrawMenu& menu)
{
    std::vector<Shown> level;
    for (int position = 0; position < static_cast<int>(menu.Items().size()); ++position) {
        const OwnerDrawItem& record = *menu.Items()[static_cast<std::size_t>(position)];
        if ((record.m_nFlags & MF_POPUP) != 0) {
            level.push_back(Popup(record.m_strText, LevelOf(*menu.GetSubMenu(position))));
        } else {
            level.push_back({record.m_strText, record.m_nID, (record.m_nFlags & MF_SEPARATOR) != 0, {}});
        }
    }
    return level;
}

// Expected contents of the first top-level popup; later tests rely on its positions, with Help at
// 7 and Exit at 9.
const std::vector<Shown> kMainMenu{
    Item(u"&Add", 32787),
    Item(u"&Delete", 32788),
    Item(u"&Pause", 32789),
    Item(u"&Resume", 32790),
    Separator(),
    Popup(u"&Option", {Item(u"Change Password", 32779)}),
    Separator(),
    Popup(u"&Help", {Item(u"&Contents", 32782), Item(u"&Product Support", 32783),
                     Item(u"&WinOstrel Homepage", 32784), Item(u"&About WinOstrel", 32785)}),
    Separator(),
    Item(u"E&xit", 32772),
};

// Expected contents of the second top-level popup, with separators at 1 and 6 and Exit at 7, which
// the sync test edits.
const std::vector<Shown> kTrayMenu{
    Item(u"&Show MainWindow", 32773), Separator(),
    Item(u"&Contents", 32782),        Item(u"&Product Support", 32783),
    Item(u"&WinOstrel Homepage", 32784), Item(u"&About WinOstrel", 32785),
    Separator(),                      Item(u"E&xit", 32772),
};

class OwnerDrawMenuTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so this scope exists before the menu and is
    // destroyed after it.
    MenuLookScope m_look{MenuDrawStyle::Flat, false};
    FixedMeasurer m_measurer;
    // Takes m_measurer, which is declared above and therefore already constructed.
    OwnerDrawMenu m_menu{m_measurer};
};

TEST_F(OwnerDrawMenuTest, MenuResourceGivesBothPopupsAsTheirTablesSay)
{
    ASSERT_TRUE(m_menu.LoadMenu(IDR_MENU));
    EXPECT_TRUE(m_menu.IsLoaded());
    EXPECT_EQ(LevelOf(m_menu), (std::vector<Shown>{Popup(u"&Menu", kMainMenu), Popup(u"ShellMenu", kTrayMenu)}));

    // The top level is plain text again; everything below is drawn.
    for (int position = 0; position < 2; ++position) {
        // Top-level entries stay plain, with no owner-draw flag and no data pointer, while their
        // records still say popup by position.
        const MenuEntry* entry = m_menu.Menu()->At(position);
        EXPECT_EQ(entry->flags & MF_OWNERDRAW, 0u);
        EXPECT_EQ(entry->data, nullptr);
        EXPECT_EQ(m_menu.Items()[static_cast<std::size_t>(position)]->m_nFlags, MF_BYPOSITION | MF_POPUP);
    }
    EXPECT_EQ(m_menu.Menu()->Text(1), u"ShellMenu");
    const OwnerDrawMenu& tray = *m_menu.GetSubMenu(1);
    // Each tray entry is owner-drawn and its data points at the record at the same position, which
    // is how native entries and records are linked.
    for (int position = 0; position < tray.Menu()->Count(); ++position) {
        const MenuEntry* entry = tray.Menu()->At(position);
        EXPECT_NE(entry->flags & MF_OWNERDRAW, 0u);
        EXPECT_EQ(entry->data, tray.Items()[static_cast<std::size_t>(position)].get());
    }
    EXPECT_EQ(tray.Items()[1]->m_nFlags, MF_SEPARATOR | MF_OWNERDRAW);
}

TEST_F(OwnerDrawMenuTest, DamagedOrUnknownResourceLeavesTheMenuAsItWas)
{
    ASSERT_TRUE(m_menu.LoadMenu(IDR_MENU));
    const std::span<const std::uint8_t> bytes = FindMenuResource(IDR_MENU);
    // Dropping the last 6 bytes cuts into the final item, so the template ends too early.
    const std::vector<std::uint8_t> cut(bytes.begin(), bytes.end() - 6);
    std::vector<std::uint8_t> otherVersion(bytes.begin(), bytes.end());
    // Only the header's first byte differs from the good resource.
    otherVersion[0] = 1;

    EXPECT_FALSE(m_menu.LoadMenu(999));
    EXPECT_FALSE(m_menu.LoadMenu(cut));
    EXPECT_FALSE(m_menu.LoadMenu(otherVersion));
    EXPECT_FALSE(ReadMenuTemplate(cut).has_value());
    // Failed loads keep the earlier tree: two top items and four registered popups (Menu,
    // ShellMenu and, inside Menu, Option and Help).
    EXPECT_EQ(m_menu.Items().size(), 2u);
    EXPECT_EQ(OwnerDrawMenu::PopupCount(), 4u);
}

TEST_F(OwnerDrawMenuTest, DestroyMenuEmptiesThePopupList)
{
    ASSERT_TRUE(m_menu.LoadMenu(IDR_MENU));
    const MenuHandle main = m_menu.GetSubMenu(0)->GetHandle();
    const MenuHandle help = m_menu.GetSubMenu(0)->GetSubMenu(7)->GetHandle();
    EXPECT_EQ(OwnerDrawMenu::PopupCount(), 4u);
    EXPECT_TRUE(OwnerDrawMenu::IsOwnedMenu(main));
    EXPECT_TRUE(OwnerDrawMenu::IsOwnedMenu(help));
    EXPECT_EQ(OwnerDrawMenu::FromHandle(help), m_menu.GetSubMenu(0)->GetSubMenu(7));
    // Only popups are registered, not the top-level menu itself.
    EXPECT_FALSE(OwnerDrawMenu::IsOwnedMenu(m_menu.GetHandle()));

    m_menu.DestroyMenu();
    EXPECT_EQ(OwnerDrawMenu::PopupCount(), 0u);
    EXPECT_FALSE(OwnerDrawMenu::IsOwnedMenu(main));
    EXPECT_TRUE(m_menu.Items().empty());
    EXPECT_EQ(m_menu.GetHandle(), nullptr);
    EXPECT_FALSE(m_menu.IsLoaded());

    // Loading twice does not grow the list.
    ASSERT_TRUE(m_menu.LoadMenu(IDR_MENU));
    // A second load must drop the first load's registrations, or the count would reach 8.
    ASSERT_TRUE(m_menu.LoadMenu(IDR_MENU));
    EXPECT_EQ(OwnerDrawMenu::PopupCount(), 4u);
}

TEST_F(OwnerDrawMenuTest, MnemonicsAnswerInBothCasesAndOnlyForMarkedCharacters)
{
    ASSERT_TRUE(m_menu.LoadMenu(IDR_MENU));
    OwnerDrawMenu* main = m_menu.GetSubMenu(0);
    // Answers pack the item position in the low word and MNC_EXECUTE in the high word; a plain 0
    // means no match.
    const std::uint32_t execute = MNC_EXECUTE << 16;
    struct Case {
        char16_t character;
        std::uint32_t flags;
        std::uint32_t answer;
    };
    // 'x' and 'X' both find E&xit at 9 and 'h' finds the Help popup at 7. 'a' finds &Add at 0,
    // told apart from no match only by the high word. 'E' is unmarked and gives 0, as does any
    // character when MF_POPUP is not set.
    const Case cases[] = {
        {u'x', MF_POPUP, 9 | execute}, {u'X', MF_POPUP, 9 | execute}, {u'a', MF_POPUP, 0 | execute},
        {u'h', MF_POPUP, 7 | execute}, {u'z', MF_POPUP, 0},           {u'E', MF_POPUP, 0},
        {u'x', 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(main->FindKeyboardShortcut(c.character, c.flags, main), c.answer)
            << static_cast<char>(c.character);
    }
    EXPECT_EQ(main->FindKeyboardShortcut(u'x', MF_POPUP, nullptr), 0u);
}

TEST_F(OwnerDrawMenuTest, MenuTextByPositionAndByCommandDepthFirst)
{
    ASSERT_TRUE(m_menu.LoadMenu(IDR_MENU));
    std::u16string text;
    // Lookup by command searches depth-first: 32779 sits inside Option under the first popup, and
    // 32773 sits in the second popup.
    EXPECT_TRUE(m_menu.GetMenuText(32779, text, false));
    EXPECT_EQ(text, u"Change Password");
    EXPECT_TRUE(m_menu.GetMenuText(32773, text, false));
    EXPECT_EQ(text, u"&Show MainWindow");
    EXPECT_TRUE(m_menu.GetMenuText(1, text, true));
    EXPECT_EQ(text, u"ShellMenu");
    EXPECT_TRUE(m_menu.GetSubMenu(0)->GetMenuText(9, text, true));
    EXPECT_EQ(text, u"E&xit");
    EXPECT_FALSE(m_menu.GetMenuText(12345, text, false));
    // The top level has only positions 0 and 1.
    EXPECT_FALSE(m_menu.GetMenuText(2, text, true));
}

TEST_F(OwnerDrawMenuTest, OpeningAPopupTakesATextTheProgramChanged)
{
    ASSERT_TRUE(m_menu.LoadMenu(IDR_MENU));
    OwnerDrawMenu& tray = *m_menu.GetSubMenu(1);
    const OwnerDrawItem* exitRecord = tray.Items()[7].get();
    MenuEntry plain;
    plain.flags = MF_STRING | MF_GRAYED;
    plain.id = 32772;
    plain.text = u"&Quit";
    // Program-side edits go to the native menu only; the records stay stale until SyncWithMenu.
    ASSERT_TRUE(tray.Menu()->Modify(7, plain));
    // A command the program appended as text, and a removed separator's
    // record that no item takes any more.
    MenuEntry added;
    added.id = 40000;
    added.text = u"&New";
    tray.Menu()->Append(added);
    MenuEntry separatorGone;
    separatorGone.id = 40001;
    separatorGone.text = u"&Log";
    // Turns the separator at 6 into a text item, so its record must lose the separator flag.
    ASSERT_TRUE(tray.Menu()->Modify(6, separatorGone));

    tray.SyncWithMenu();

    // Eight loaded items plus the appended one.
    ASSERT_EQ(tray.Items().size(), 9u);
    // The existing record object is reused and updated in place, not replaced.
    EXPECT_EQ(tray.Items()[7].get(), exitRecord);
    EXPECT_EQ(tray.Items()[7]->m_strText, u"&Quit");
    EXPECT_EQ(tray.Items()[7]->m_nFlags, MF_GRAYED | MF_BYPOSITION | MF_OWNERDRAW);
    EXPECT_EQ(tray.Items()[6]->m_strText, u"&Log");
    EXPECT_EQ(tray.Items()[6]->m_nFlags, MF_BYPOSITION | MF_OWNERDRAW);
    EXPECT_EQ(tray.Items()[8]->m_strText, u"&New");
    EXPECT_EQ(tray.Items()[8]->m_nID, 40000u);
    for (int position = 0; position < tray.Menu()->Count(); ++position) {
        const MenuEntry* entry = tray.Menu()->At(position);
        EXPECT_NE(entry->flags & MF_OWNERDRAW, 0u) << position;
        EXPECT_EQ(entry->data, tray.Items()[static_cast<std::size_t>(position)].get());
        // After syncing, texts live only in the records, and every native entry is owner-drawn
        // again.
        EXPECT_TRUE(entry->text.empty());
    }
    // The grayed state the program set survives the conversion to owner-draw.
    EXPECT_EQ(tray.Menu()->State(7), MF_GRAYED);
    // The mnemonic follows the new text, and the records were kept in step.
    EXPECT_EQ(tray.FindKeyboardShortcut(u'q', MF_POPUP, &tray), 7u | (MNC_EXECUTE << 16));
}

TEST_F(OwnerDrawMenuTest, ShortcutsLineUpBehindTheWidestLabel)
{
    m_menu.LoadMenu(IDR_MENU);
    OwnerDrawMenu& tray = *m_menu.GetSubMenu(1);
    tray.AppendOwnerDrawItem(u"&Open\tCtrl+O", MF_STRING, 41000);
    tray.AppendOwnerDrawItem(u"Go\tF5\tAlt", MF_STRING, 41001);
    // Pads the part before the first tab to the widest label plus a space: "&Open" is 5 characters
    // plus 15 spaces makes 20, and "Go" gets 18 spaces. Later tabs are kept, and items without a
    // tab keep their text.
    tray.AlignShortcuts();
    // "&WinOstrel Homepage " is the widest label with its space: 20 characters.
    EXPECT_EQ(tray.Items()[8]->m_strText, u"&Open               \tCtrl+O");
    EXPECT_EQ(tray.Items()[9]->m_strText, u"Go                  \tF5\tAlt");
    EXPECT_EQ(tray.Items()[0]->m_strText, u"&Show MainWindow");
}

TEST(MenuTemplateTest, ReadsItemsLevelsAndEnds)
{
    // "&A" popup holding "B" (id 5, end), then "C" (id 6, end of the top).
    const std::vector<std::uint8_t> bytes{0, 0, 0, 0,                               // header
                                          0x10, 0, '&', 0, 'A', 0, 0, 0,             // popup
                                          0x80, 0, 5, 0, 'B', 0, 0, 0,               // last of popup
                                          0x80, 0, 6, 0, 'C', 0, 0, 0};              // last of top
    const auto items = ReadMenuTemplate(bytes);
    ASSERT_TRUE(items.has_value());
    EXPECT_EQ(*items, (std::vector<TemplateItem>{{0x10, 0, u"&A"}, {0x80, 5, u"B"}, {0x80, 6, u"C"}}));
    // Losing the last 2 bytes removes the terminator of "C", so parsing fails instead of returning
    // part of the items.
    EXPECT_FALSE(ReadMenuTemplate(std::span(bytes).first(bytes.size() - 2)).has_value());
    EXPECT_FALSE(ReadMenuTemplate({}).has_value());
}

TEST(MenuColorsTest, LightenAndDarkenTruncateAndIgnoreFactorsOutOfRange)
{
    struct Case {
        std::uint32_t colour;
        double factor;
        std::uint32_t lighter;
        std::uint32_t darker;
    };
    const Case cases[] = {
        {0x0A246A, 0.7, 0xB5BDD2, 0x030A1F}, // 10 + 0.7 * 245 = 181.5 truncates to 181
        {0xFFFFFF, 0.02, 0xFFFFFF, 0xF9F9F9},
        {0x808080, 1.0, 0xFFFFFF, 0x000000},
        {0x123456, 0.0, 0x123456, 0x123456},
        {0x123456, 1.5, 0x123456, 0x123456},
        {0x123456, -0.5, 0x123456, 0x123456},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Lighten(c.colour, c.factor), c.lighter) << std::hex << c.colour << " " << c.factor;
        EXPECT_EQ(Darken(c.colour, c.factor), c.darker) << std::hex << c.colour << " " << c.factor;
    }
}

TEST(DesktopLookTest, ClassicThemeNamesInAnyCase)
{
    struct Case {
        const char* name;
        bool classic;
    };
    const Case cases[] = {
        {"Windows Classic.theme", true}, {"wINDOWS cLASSIC.THEME", true}, {"Redmond-CLASSIC", true},
        {"classic", true},               {"Adwaita", false},              {"Classic-Dark", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsClassicThemeName(c.name), c.classic) << c.name;
    }
    EXPECT_EQ(WindowsVersionCode(), 7);
    // 8-bit depth counts as palette-based; 24 and 32 do not.
    EXPECT_TRUE(IsPaletteBasedDepth(8));
    EXPECT_FALSE(IsPaletteBasedDepth(24));
    EXPECT_FALSE(IsPaletteBasedDepth(32));
}

TEST(DesktopLookTest, ThemeNameComesFromTheSettingsFile)
{
    TempFolder folder;
    const auto file = folder.Path() / "settings.ini";
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is read.
    std::ofstream(file) << "[Settings]\ngtk-icon-theme-name=Foo\n gtk-theme-name = \"Chicago95 Classic\" \n";
    // Spaces around the key and value are trimmed and the quotes stripped; other keys such as
    // gtk-icon-theme-name are ignored.
    EXPECT_EQ(ReadThemeName(file), std::optional<std::string>("Chicago95 Classic"));
    // Rewrites the file without a theme key, so the result is nullopt rather than the earlier
    // name.
    std::ofstream(file) << "[Settings]\ngtk-font-name=Sans 10\n";
    EXPECT_EQ(ReadThemeName(file), std::nullopt);
    EXPECT_EQ(ReadThemeName(folder.Path() / "missing.ini"), std::nullopt);
}

TEST(PopupPlacement, OpensAtThePointUnlessAnEdgeIsCrossed)
{
    const PopupArea screen{0, 0, 1024, 768};
    struct Case {
        const char* what;
        PopupPoint point;
        int width;
        int height;
        PopupPoint placed;
    };
    const Case cases[] = {
        {"room to the right and below", {100, 100}, 150, 200, {100, 100}},
        {"a tray icon in the top right corner", {1010, 8}, 150, 200, {860, 8}},
        {"a tray icon in the bottom right corner", {1010, 760}, 150, 200, {860, 560}},
        {"a point off the left edge", {-20, 100}, 150, 200, {0, 100}},
        {"larger than the screen", {500, 500}, 2000, 1000, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PopupPoint placed = PlacePopup(c.point, c.width, c.height, screen);
        EXPECT_EQ(placed.x, c.placed.x);
        EXPECT_EQ(placed.y, c.placed.y);
    }
    // The area's top is 32, so y = 8 is pushed down to 32.
    const PopupPoint inPanel = PlacePopup({1010, 8}, 150, 200, {0, 32, 1024, 736});
    EXPECT_EQ(inPanel.y, 32) << "kept below a panel that takes the top of the screen";
}

} // namespace
