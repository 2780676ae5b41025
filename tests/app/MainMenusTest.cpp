/*
 * Tests the main and tray menus through a fixture subclass that records each target the menus hand
 * to the desktop instead of opening it. Popups are opened by tray notifications, button clicks or
 * keys, and their item texts are read back. Note steps record which dialog class a command opened,
 * and Sent() shows that these commands send no daemon requests.
 */
#include "app/MainDlgFixture.h"
#include "menu/CMenuPopup.h"
#include "menu/MenuFlags.h"
#include "res/ProductLinks.h"

#include <fstream>

namespace {

class MainMenusTest : public MainDlgFixture {
protected:
    // Starts the program and records what the menus hand to the desktop.
    void StartRecording()
    {
        Start();
        // The opener is replaced after Start, so help files and links land in m_opened.
        m_dlg->Menus()->SetOpener([this](const std::string& target) { m_opened.push_back(target); });
    }

    // The texts of the popup open now.
    std::vector<std::u16string> OpenTexts() const
    {
        std::vector<std::u16string> texts;
        // Only valid while a popup is open; callers check OpenPopup() first.
        for (const auto& record : m_dlg->Menus()->OpenPopup()->Menu().Items())
            texts.push_back(record->m_strText);
        return texts;
    }

    std::vector<std::string> m_opened;
};

// A step that notes which kind of window came up and closes it.
ModalScript::Step Note(QString& className)
{
    // className is captured by reference, so the string must outlive the script.
    return [&className](QWidget* widget) {
        className = QString::fromLatin1(widget->metaObject()->className());
        widget->close();
    };
}

TEST_F(MainMenusTest, TrayRightButtonOpensTheDrawnTrayMenu)
{
    StartRecording();
    m_dlg->OnTrayNotify(kTrayIconId, WM_RBUTTONDOWN);
    CMenuPopup* popup = m_dlg->Menus()->OpenPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(popup));
    // The empty strings stand where the menu has items without text.
    EXPECT_EQ(OpenTexts(), (std::vector<std::u16string>{u"&Show MainWindow", u"", u"&Contents", u"&Product Support",
                                                        u"&WinOstrel Homepage", u"&About WinOstrel", u"",
                                                        u"E&xit"}));
    // The first item carries MF_OWNERDRAW, so the popup draws it itself.
    EXPECT_EQ(popup->Menu().Menu()->At(0)->flags & MF_OWNERDRAW, MF_OWNERDRAW);
    popup->close();
}

TEST_F(MainMenusTest, AboutFromTheTrayWhileHiddenAsksNoPassword)
{
    StartRecording();
    ASSERT_FALSE(m_dlg->isVisible());
    QString shown;
    ModalScript script;
    script.Then(Note(shown));
    m_dlg->OnTrayNotify(kTrayIconId, WM_RBUTTONDOWN);
    CMenuPopup* popup = m_dlg->Menus()->OpenPopup();
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    // Item 5 is About WinOstrel, counting the untitled item at index 1.
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->ItemRect(5).center());
    // Waits up to ten seconds for the about box to come up and be closed by the script.
    EXPECT_TRUE(QTest::qWaitFor([&] { return script.Finished(); }, 10000));
    EXPECT_EQ(shown, "CAboutDlg");
    // No password check is sent, and the window stays hidden.
    EXPECT_TRUE(Sent().empty());
    EXPECT_FALSE(m_dlg->isVisible());
}

TEST_F(MainMenusTest, MainMenuOpensAtTheButtonCentreAndReachesChangePassword)
{
    StartRecording();
    ShowWithRightPassword();
    CSkinButton* button = m_dlg->Button(IDC_MAINMENU);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->pos() - m_dlg->ClientRect().topLeft(), QPoint(20, 10));
    Click(*button);
    CMenuPopup* popup = m_dlg->Menus()->OpenPopup();
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    // The popup's top-left is the button's centre in global coordinates.
    EXPECT_EQ(popup->geometry().topLeft(),
              button->mapToGlobal(QPoint(button->width() / 2, button->height() / 2)));
    EXPECT_EQ(OpenTexts().front(), u"&Add");

    // "&Option" by its mnemonic, then its only item.
    QString shown;
    ModalScript script;
    script.Then(Note(shown));
    // O picks the Option submenu by its mnemonic; Return then chooses that submenu's only item.
    QTest::keyClick(popup, Qt::Key_O);
    ASSERT_NE(popup->SubPopup(), nullptr);
    QTest::keyClick(popup->SubPopup(), Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return script.Finished(); }, 10000));
    EXPECT_EQ(shown, "CChangePasswordDlg");
}

TEST_F(MainMenusTest, HelpFileOpensOnlyWhenItIsInTheWorkingDirectory)
{
    StartRecording();
    m_dlg->OnCommand(ID_HELP_CONTENTS);
    // Without the help file nothing is opened.
    EXPECT_TRUE(m_opened.empty());

    // The file is written in the layout's bin folder; the path expected below shows that folder is
    // the working directory.
    std::ofstream(m_layout.Bin() / "WinOstrel.chm") << "ITSF";
    m_dlg->OnCommand(ID_HELP_CONTENTS);
    ASSERT_EQ(m_opened.size(), 1u);
    EXPECT_EQ(std::filesystem::path(m_opened[0]), std::filesystem::current_path() / "WinOstrel.chm");
    EXPECT_TRUE(std::filesystem::path(m_opened[0]).is_absolute());
}

// The links the build was given go to the desktop as links; a build without
// them opens the help file for each.
TEST_F(MainMenusTest, SupportAndHomePageGoToTheDesktopAsLinksOrToTheHelpFile)
{
    StartRecording();
    std::ofstream(m_layout.Bin() / "WinOstrel.chm") << "ITSF";
    m_dlg->OnCommand(ID_PRODUCT_SUPPORT);
    m_dlg->OnCommand(ID_HOMEPAGE);
    const std::string help = (std::filesystem::current_path() / "WinOstrel.chm").string();
    // An empty build-time link makes the command fall back to the help file's path; the support
    // address gets a mailto: prefix.
    const std::string support = *kSupportMailAddress ? std::string("mailto:") + kSupportMailAddress : help;
    const std::string home = *kHomePageLink ? std::string(kHomePageLink) : help;
    EXPECT_EQ(m_opened, (std::vector<std::string>{support, home}));
    if (*kHomePageLink) {
        EXPECT_TRUE(std::string(kHomePageLink).starts_with("https://"));
    }
    // Neither command sends a daemon request.
    EXPECT_TRUE(Sent().empty());
}

// The item commands of the menu are the toolbar's: with nothing selected,
// each one tells so and sends nothing.
TEST_F(MainMenusTest, ItemCommandsOfTheMenuActLikeTheirButtons)
{
    StartRecording();
    ShowWithRightPassword();
    // With no item selected, each command shows the same warning.
    for (int command : {ID_DELETE, ID_PAUSE, ID_RESUME}) {
        SeenMessage seen;
        ModalScript script;
        script.Then(AnswerMessage(seen, QMessageBox::Ok));
        m_dlg->OnCommand(command);
        EXPECT_TRUE(script.Finished()) << command;
        EXPECT_EQ(seen.text, "Please select a item first!") << command;
    }
    QString shown;
    ModalScript script;
    script.Then(Note(shown));
    // Add needs no selection and opens its dialog.
    m_dlg->OnCommand(ID_ADD);
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(shown, "CAddItemDlg");
}

} // namespace
