/*
 * Drives the main dialog against a recorded daemon channel through its fixture. Each test starts
 * the window and scripts the modal prompts and message boxes it expects with ModalScript. It then
 * triggers tray notifications, commands or clicks on the drawn frame, and checks the request codes
 * and inputs the server recorded, the window's visibility and the stored scrambled password. Tests
 * that loop over cases reset the dialog and server first, so each case starts with a fresh window
 * and an empty request log. Before an action whose requests alone matter, m_nMark is set to the
 * current request count, so Sent() and SentCodes() then show only that action's requests.
 */
#include "app/MainDlgFixture.h"
#include "listview/CSortListCtrl.h"
#include "menu/CMenuPopup.h"

#include <QHeaderView>

namespace {

using MainDlgTest = MainDlgFixture;

// The cases script the daemon's successive answers to the state query. A 0 is polled again, a 1 is
// followed by a list request, and after the last answer start-up registers the startup link; every
// answer is expected to cost one 1000 ms sleep.
TEST_F(MainDlgTest, StartUpRunsTheHandshakeAndLeavesTheWindowHidden)
{
    // states are the daemon's answers in order, initListOk its answer to the list request, codes
    // the whole expected request sequence and initMessage whether the list-failure warning must
    // appear.
    struct Case {
        const char* what;
        std::vector<std::uint32_t> states;
        bool initListOk;
        std::vector<std::uint32_t> codes;
        bool initMessage;
    };
    const Case cases[] = {
        {"starting twice, then ready", {0, 0, 2}, true, {IOCTL_GET_STATE, IOCTL_GET_STATE, IOCTL_GET_STATE,
                                                         IOCTL_SET_STARTUP_LINK}, false},
        {"needs its list", {1}, true, {IOCTL_GET_STATE, IOCTL_INIT_LIST, IOCTL_SET_STARTUP_LINK}, false},
        {"list fails", {1}, false, {IOCTL_GET_STATE, IOCTL_INIT_LIST, IOCTL_SET_STARTUP_LINK}, true},
    };
    for (const Case& c : cases) {
        // Both are reset so this case gets a fresh window and an empty request log; the recorded
        // sleeps are cleared for the same reason.
        m_dlg.reset();
        m_server.reset();
        m_sleeper.sleeps.clear();
        // Set before StartServer and MakeWindow so the server gives this case's answers from the
        // first request on.
        m_daemon.states = c.states;
        m_daemon.initListOk = c.initListOk;
        StartServer();
        MakeWindow();
        ModalScript script;
        SeenMessage seen;
        // Only the failing list answer adds a box to the script; the Finished() check below then
        // proves no other box appeared.
        if (c.initMessage) {
            script.Then(AnswerMessage(seen, QMessageBox::Ok));
        }
        ASSERT_TRUE(m_dlg->OnInitDialog()) << c.what;
        EXPECT_TRUE(script.Finished()) << c.what << ": exactly the expected message boxes";
        // A mark of zero makes SentCodes() cover every request since the server started, the whole
        // handshake included.
        m_nMark = 0;
        EXPECT_EQ(SentCodes(), c.codes) << c.what;
        // One 1000 ms sleep per state answer: the first case's three answers give {1000, 1000,
        // 1000}.
        EXPECT_EQ(m_sleeper.sleeps, std::vector<unsigned>(c.states.size(), 1000u)) << c.what;
        // The state and list requests must carry no input bytes at all.
        for (const RecordedRequest& request : Sent()) {
            if (request.code == IOCTL_GET_STATE || request.code == IOCTL_INIT_LIST) {
                EXPECT_TRUE(request.input.empty()) << c.what << ": no input with " << request.code;
            }
        }
        // The startup-link request is the last one sent, and its input is the fixture's link path
        // passed through WithNul.
        const RecordedRequest link = Sent().back();
        EXPECT_EQ(link.input, WithNul(StartupLinkPath())) << c.what;
        EXPECT_TRUE(StartupLinkPath().ends_with("\\config\\autostart\\WinOstrel.LNK")) << StartupLinkPath();
        if (c.initMessage) {
            EXPECT_EQ(seen.title, "WinOstrel");
            EXPECT_EQ(seen.text, "Init protected file(s) list failed!");
            EXPECT_EQ(seen.icon, QMessageBox::Warning);
        }
        // Even after a failed list the window stays hidden, holds no password, has no prompt open
        // and keeps the channel open.
        EXPECT_FALSE(m_dlg->isVisible()) << c.what;
        EXPECT_TRUE(m_dlg->Scrambled().empty()) << c.what;
        EXPECT_FALSE(m_dlg->IsPromptOpen()) << c.what;
        EXPECT_TRUE(m_dlg->IsChannelOpen()) << c.what;
    }
}

// What start-up builds before it opens the daemon channel: seen from the
// open-failure message, which comes after the tree, columns, lists, menu,
// tray icon, hide and tooltips, and ends the start-up.
TEST_F(MainDlgTest, NothingListeningShowsTheOpenErrorAfterEverythingElseWasBuilt)
{
    // Two items in the list files, read before the channel is opened.
    const std::string counts("\x0c\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 24);
    // Written before MakeWindow so start-up reads them; the second file holds two NUL-terminated
    // paths, matching the two items the write-folder list must report.
    WriteBytes(m_layout.Data() / "8.lok", counts);
    WriteBytes(m_layout.Data() / "1.lok", std::string("C:\\A\\\0C:\\B\\\0", 12));
    // No server is started, so opening the daemon channel fails.
    MakeWindow();
    ModalScript script;
    SeenMessage seen;
    // A snapshot taken while the open-failure box is up, showing what start-up had already built
    // when it reached the channel.
    struct Observed {
        bool hidden = false;
        bool trayIcon = false;
        QString trayTip;
        QStringList tips;
        int treeItems = 0;
        std::size_t listItems = 0;
        bool menu = false;
    } observed;
    script.Then([&](QWidget* box) {
        observed.hidden = !m_dlg->isVisible();
        observed.trayIcon = m_dlg->TrayIcon() != nullptr && m_dlg->TrayIcon()->isVisible();
        observed.trayTip = m_dlg->TrayIcon() != nullptr ? m_dlg->TrayIcon()->toolTip() : QString();
        // The seven button ids from IDC_MAINMENU to IDC_ABOUT are consecutive, so their tips are
        // collected in id order.
        for (int id = IDC_MAINMENU; id <= IDC_ABOUT; ++id)
            observed.tips.append(m_dlg->ToolTip().TipText(id));
        QTreeWidgetItemIterator it(&m_dlg->Tree());
        for (; *it != nullptr; ++it)
            ++observed.treeItems;
        observed.listItems = m_dlg->Lists()[WriteFolder].Count();
        observed.menu = m_dlg->Menus() != nullptr && m_dlg->Menus()->Menu().IsLoaded();
        AnswerMessage(seen, QMessageBox::Ok)(box);
    });
    // OnInitDialog returns false when the channel cannot be opened.
    EXPECT_FALSE(m_dlg->OnInitDialog());
    EXPECT_TRUE(script.Finished());
    // The error code 2 is written as eight hex digits and followed by a newline.
    EXPECT_EQ(seen.text.toStdString(), FormatOpenError(2));
    EXPECT_EQ(seen.text, "Cannot load VxD,error=00000002\n");
    EXPECT_EQ(seen.title, "WinOstrel");
    EXPECT_TRUE(observed.hidden);
    EXPECT_TRUE(observed.trayIcon) << "the tray icon is added before the channel and not removed";
    EXPECT_EQ(observed.trayTip, "WinOstrel 1.00");
    EXPECT_EQ(observed.tips, (QStringList{"Main Menu", "Add a new item to be protected!",
                                          "Remove a protected item from the list!", "Resume a paused item",
                                          "Pause a protected item", "Pause all protected items", "About WinOstrel"}));
    // Nine items: the root, two group nodes and three leaves under each.
    EXPECT_EQ(observed.treeItems, 9);
    EXPECT_EQ(observed.listItems, 2u);
    EXPECT_TRUE(observed.menu);
    EXPECT_FALSE(m_dlg->IsChannelOpen());
}

TEST_F(MainDlgTest, TreeAndColumnsAfterStartUp)
{
    Start();
    struct Row {
        const char* text;
        const char* parent;
        int data;
    };
    // Rows in the pre-order QTreeWidgetItemIterator walks; the Qt::UserRole data is 0 for the root
    // and both groups and a distinct number for each leaf.
    const Row rows[] = {{"WinOstrel", nullptr, 0}, {"Full Protected", "WinOstrel", 0},
                        {"File", "Full Protected", 4}, {"Forlder", "Full Protected", 2},
                        {"Drive", "Full Protected", 5}, {"Write Protected", "WinOstrel", 0},
                        {"File", "Write Protected", 3}, {"Forlder", "Write Protected", 1},
                        {"Drive", "Write Protected", 6}};
    QTreeWidgetItemIterator it(&m_dlg->Tree());
    for (const Row& row : rows) {
        ASSERT_NE(*it, nullptr);
        EXPECT_EQ((*it)->text(0), row.text);
        EXPECT_EQ((*it)->parent() == nullptr ? QString() : (*it)->parent()->text(0),
                  row.parent == nullptr ? QString() : QString(row.parent));
        EXPECT_EQ((*it)->data(0, Qt::UserRole).toInt(), row.data) << row.text;
        EXPECT_FALSE((*it)->icon(0).isNull()) << row.text;
        ++it;
    }
    // The iterator ends right after the ninth row, so the tree holds nothing else.
    EXPECT_EQ(*it, nullptr);
    ASSERT_NE(m_dlg->Tree().currentItem(), nullptr);
    EXPECT_EQ(m_dlg->Tree().currentItem()->text(0), "WinOstrel");
    for (int index = 0; index < m_dlg->Tree().topLevelItemCount(); ++index)
        EXPECT_FALSE(m_dlg->Tree().topLevelItem(index)->isExpanded()) << "nothing expanded";
    const ItemListModel& list = m_dlg->List().Model();
    EXPECT_EQ(list.RowCount(), 0);
    const QStringList titles{"Name", "Size", "Type", "Modified Time", "State"};
    ASSERT_EQ(list.columnCount(), 5);
    for (int column = 0; column < 5; ++column) {
        EXPECT_EQ(list.headerData(column, Qt::Horizontal).toString(), titles[column]);
        // Only the horizontal part of the alignment is compared: the Size column is right-aligned,
        // every other column left.
        EXPECT_EQ(Qt::Alignment(list.headerData(column, Qt::Horizontal, Qt::TextAlignmentRole).toInt()) &
                      Qt::AlignHorizontal_Mask,
                  column == 1 ? Qt::AlignRight : Qt::AlignLeft)
            << column;
        EXPECT_EQ(m_dlg->List().columnWidth(column), 100) << column;
    }
    EXPECT_EQ(m_dlg->Layout(), 0);
}

TEST_F(MainDlgTest, LayoutFollowsTheClientAreaAndTheButtonImages)
{
    // Button images of their own sizes: the pause-all button 20 pixels high.
    const QSize sizes[] = {{30, 24}, {24, 24}, {26, 22}, {24, 24}, {24, 24}, {28, 20}, {22, 22}};
    // The plain image and its "1" variant are written for each button at the same size, in toolbar
    // order.
    const char* names[] = {"mainmenu", "add", "delete", "start", "stop", "stopall", "aboutbutton"};
    for (std::size_t index = 0; index < std::size(names); ++index) {
        QImage image(sizes[index], QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        for (const char* suffix : {"", "1"})
            ASSERT_TRUE(image.save(QString::fromStdString((m_layout.Skin() / (std::string(names[index]) + suffix + ".bmp")).string())));
    }
    Start();
    ShowWithRightPassword();
    const QMargins frame = m_dlg->contentsMargins();
    // The frame margins are added so the client area comes out exactly 600 by 400.
    m_dlg->resize(600 + frame.left() + frame.right(), 400 + frame.top() + frame.bottom());
    ASSERT_EQ(m_dlg->ClientRect().size(), QSize(600, 400));
    const QPoint origin = m_dlg->ClientRect().topLeft();
    // The top, 40, is the pause-all image's height of 20 plus 20; the height is 400 - 40 - 10 =
    // 350 and the width 600 / 4 = 150.
    EXPECT_EQ(m_dlg->Tree().geometry(), QRect(origin + QPoint(20, 40), QSize(150, 350)));
    // The list starts 10 pixels right of the tree, at 20 + 150 + 10 = 180, and is 3 * 600 / 4 - 50
    // = 400 wide.
    EXPECT_EQ(m_dlg->List().geometry(), QRect(origin + QPoint(180, 40), QSize(400, 350)));
    // Each button starts 10 pixels after the previous one ends: 20 + 30 + 10 = 60, 60 + 24 + 10 =
    // 94, and so on up to 198 + 28 + 10 = 236.
    const int xs[] = {20, 60, 94, 130, 164, 198, 236};
    for (int index = 0; index < 7; ++index) {
        CSkinButton* button = m_dlg->Button(IDC_MAINMENU + index);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->geometry(), QRect(origin + QPoint(xs[index], 10), sizes[index])) << index;
    }
    // Every size change lays the window out again.
    m_dlg->resize(800 + frame.left() + frame.right(), 500 + frame.top() + frame.bottom());
    // At 800 by 500 the tree is 800 / 4 = 200 wide, so the list starts at 230, is 3 * 800 / 4 - 50
    // = 550 wide and 500 - 40 - 10 = 450 high.
    EXPECT_EQ(m_dlg->List().geometry(), QRect(origin + QPoint(230, 40), QSize(550, 450)));
}

TEST_F(MainDlgTest, TrayDoubleClickShowsTheWindowOnlyForTheRightPassword)
{
    Start();
    struct Case {
        const char* what;
        ModalScript::Step step;
        bool shown;
        std::vector<RecordedRequest> sent;
        std::string scrambled;
    };
    // A wrong password is still sent, and its scrambled form is still stored, though the window
    // stays hidden.
    const Case cases[] = {
        {"cancel", CancelPrompt(), false, {}, ""},
        {"wrong password", TypePassword("wrong"), false, {{IOCTL_CHECK_PASSWORD, 0, ScrambledWire("wrong")}},
         ScramblePassword("wrong")},
        // Once shown, the window asks the daemon for the items' states.
        {"right password", TypePassword(kRight), true,
         {{IOCTL_CHECK_PASSWORD, 0, ScrambledWire(kRight)}, {IOCTL_GET_ITEM_STATES, 0, ScrambledWire(kRight)}},
         ScramblePassword(kRight)},
    };
    for (const Case& c : cases) {
        // The mark makes Sent() show only this case's requests.
        m_nMark = m_server->Requests().size();
        ModalScript script;
        script.Then(c.step);
        // OnTrayNotify returns 1 whatever the prompt's outcome.
        EXPECT_EQ(m_dlg->OnTrayNotify(kTrayIconId, WM_LBUTTONDBLCLK), 1);
        EXPECT_TRUE(script.Finished()) << c.what << ": one prompt, no message";
        EXPECT_EQ(m_dlg->isVisible(), c.shown) << c.what;
        const auto sent = Sent();
        ASSERT_EQ(sent.size(), c.sent.size()) << c.what;
        for (std::size_t index = 0; index < sent.size(); ++index) {
            EXPECT_EQ(sent[index].code, c.sent[index].code) << c.what;
            EXPECT_EQ(sent[index].input, c.sent[index].input) << c.what;
        }
        EXPECT_EQ(m_dlg->Scrambled(), c.scrambled) << c.what;
        // The password dialog's buffer is empty afterwards in every case, the accepted one
        // included.
        EXPECT_TRUE(TextOf(m_dlg->PasswordDialog().m_szPassword).empty()) << c.what << ": the dialog keeps nothing";
    }
}

TEST_F(MainDlgTest, TrayOpensOnePromptAtATimeAndIgnoresOtherIcons)
{
    Start();
    bool guardedWhileOpen = false;
    std::size_t codesDuringPrompt = 0;
    ModalScript script;
    // The step runs while the first prompt is open, so the nested calls below meet the open-prompt
    // state.
    script.Then([&](QWidget* widget) {
        guardedWhileOpen = m_dlg->IsPromptOpen();
        // A second double-click and the tray menu's show command while the
        // prompt is open open nothing and send nothing.
        m_dlg->OnTrayNotify(kTrayIconId, WM_LBUTTONDBLCLK);
        m_dlg->OnCommand(ID_MENU_SHOW_MAINWINDOW);
        // Counted before the password is typed, so zero proves the nested double-click and show
        // command sent nothing.
        codesDuringPrompt = Sent().size();
        TypePassword(kRight)(widget);
    });
    m_dlg->OnTrayNotify(kTrayIconId, WM_LBUTTONDBLCLK);
    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(guardedWhileOpen);
    EXPECT_EQ(codesDuringPrompt, 0u);
    EXPECT_FALSE(m_dlg->IsPromptOpen());
    EXPECT_TRUE(m_dlg->isVisible());
    // Only the first prompt's check and the item-state query that follows showing the window are
    // sent.
    EXPECT_EQ(SentCodes(), (std::vector<std::uint32_t>{IOCTL_CHECK_PASSWORD, IOCTL_GET_ITEM_STATES}));

    // Another icon id, or another mouse message, does nothing (no prompt).
    m_nMark = m_server->Requests().size();
    ModalScript none;
    // An unknown icon id and the other mouse message still return 1.
    EXPECT_EQ(m_dlg->OnTrayNotify(kTrayIconId + 1, WM_LBUTTONDBLCLK), 1);
    EXPECT_EQ(m_dlg->OnTrayNotify(kTrayIconId, 0x201), 1);
    // The short wait gives any queued prompt time to appear before the empty script is checked.
    QTest::qWait(50);
    EXPECT_TRUE(none.Finished());
    EXPECT_TRUE(Sent().empty());

    // The right button opens the drawn tray menu.
    m_dlg->OnTrayNotify(kTrayIconId, WM_RBUTTONDOWN);
    ASSERT_NE(m_dlg->Menus()->OpenPopup(), nullptr);
    EXPECT_TRUE(m_dlg->Menus()->OpenPopup()->isVisible());
    // The tray popup shows submenu index 1 of the loaded menu.
    EXPECT_EQ(&m_dlg->Menus()->OpenPopup()->Menu(), m_dlg->Menus()->Menu().GetSubMenu(1));
    // Closed so the popup does not outlive the test.
    m_dlg->Menus()->OpenPopup()->close();
}

// Asked again from the tray while shown: a refused password sends the window
// back to the tray, so a shown window always holds an accepted password;
// Cancel changes nothing.
TEST_F(MainDlgTest, RefusedPromptWhileShownHidesTheWindow)
{
    Start();
    ShowWithRightPassword();
    {
        ModalScript script;
        script.Then(CancelPrompt());
        m_dlg->OnCommand(ID_MENU_SHOW_MAINWINDOW);
        EXPECT_TRUE(script.Finished());
    }
    EXPECT_TRUE(m_dlg->isVisible());
    // Cancel leaves the accepted password's stored form untouched.
    EXPECT_EQ(m_dlg->Scrambled(), ScramblePassword(kRight));
    {
        ModalScript script;
        script.Then(TypePassword("wrong"));
        m_dlg->OnCommand(ID_MENU_SHOW_MAINWINDOW);
        EXPECT_TRUE(script.Finished());
    }
    EXPECT_FALSE(m_dlg->isVisible());
    EXPECT_TRUE(m_dlg->Scrambled().empty());
    // Cancel sent nothing, so the single check is the wrong password's, and no item-state query
    // follows the refusal.
    EXPECT_EQ(SentCodes(), std::vector<std::uint32_t>{IOCTL_CHECK_PASSWORD});
}

// The exit command's prompt while the tray's prompt is open opens no second
// one: the command stops as if cancelled.
TEST_F(MainDlgTest, ExitDuringTheTrayPromptOpensNoSecondPrompt)
{
    Start();
    bool exitReturned = false;
    ModalScript script;
    script.Then([&](QWidget* widget) {
        // Called from inside the tray's prompt; it must return without opening a prompt of its
        // own.
        m_dlg->OnCommand(ID_MENU_EXIT);
        exitReturned = true;
        CancelPrompt()(widget);
    });
    m_dlg->OnTrayNotify(kTrayIconId, WM_LBUTTONDBLCLK);
    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(exitReturned);
    EXPECT_EQ(SentCodes(), std::vector<std::uint32_t>{IOCTL_CHECK_PASSWORD}) << "the exit's first check only";
    EXPECT_FALSE(m_dlg->HasEnded());
}

TEST_F(MainDlgTest, MinimiseHidesForgetsThePasswordAndTheExitPromptsAgain)
{
    Start();
    ShowWithRightPassword();
    EXPECT_EQ(m_dlg->Scrambled(), ScramblePassword(kRight));
    // Clicks the centre of the drawn frame's minimise box, mapped from global to window
    // coordinates.
    QTest::mouseClick(m_dlg.get(), Qt::LeftButton, {}, m_dlg->mapFromGlobal(m_dlg->Frame().MinimizeRect().center()));
    EXPECT_FALSE(m_dlg->isVisible());
    EXPECT_TRUE(m_dlg->Scrambled().empty());
    EXPECT_FALSE(m_dlg->IsPromptOpen());

    // The exit command now finds no accepted password and prompts; Cancel
    // ends it silently.
    ModalScript script;
    script.Then(CancelPrompt());
    m_dlg->OnCommand(ID_MENU_EXIT);
    EXPECT_TRUE(script.Finished());
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_EQ(Sent()[0].code, IOCTL_CHECK_PASSWORD);
    EXPECT_EQ(Sent()[0].input, Bytes{0}) << "an empty password is the NUL alone";
    EXPECT_FALSE(m_dlg->HasEnded());

    // Enter and Escape do not end the shown window either.
    ShowWithRightPassword();
    ModalScript none;
    // Neither key hides the window or opens a box.
    QTest::keyClick(m_dlg.get(), Qt::Key_Escape);
    QTest::keyClick(m_dlg.get(), Qt::Key_Return);
    QTest::qWait(50);
    EXPECT_TRUE(none.Finished());
    EXPECT_TRUE(m_dlg->isVisible());
}

TEST_F(MainDlgTest, ExitAndCloseEndOnlyWhenTheDaemonAccepts)
{
    // Shown and CloseButton start from a window shown with the right password; Hidden starts right
    // after Start, with no accepted password stored.
    enum class From { Shown, Hidden, CloseButton };
    struct Case {
        const char* what;
        From from;
        std::vector<ModalScript::Step> steps; // besides the Exit question
        int answer;                           // the Exit question's answer, 0: not asked
        std::vector<std::uint32_t> codes;
        bool ended;
        const char* message; // after the question
    };
    SeenMessage question;
    SeenMessage message;
    // From a shown window the exit checks the stored form and then asks. From hidden it checks the
    // empty stored form, prompts, checks the typed password and only then asks. The close button
    // asks first and sends the exit request with no check.
    const Case cases[] = {
        {"shown, No", From::Shown, {}, QMessageBox::No, {IOCTL_CHECK_PASSWORD}, false, nullptr},
        {"shown, Yes", From::Shown, {}, QMessageBox::Yes, {IOCTL_CHECK_PASSWORD, IOCTL_EXIT}, true, nullptr},
        {"hidden, right password", From::Hidden, {TypePassword(kRight)}, QMessageBox::Yes,
         {IOCTL_CHECK_PASSWORD, IOCTL_CHECK_PASSWORD, IOCTL_EXIT}, true, nullptr},
        {"hidden, wrong password", From::Hidden, {TypePassword("nope")}, 0,
         {IOCTL_CHECK_PASSWORD, IOCTL_CHECK_PASSWORD}, false, nullptr},
        {"hidden, cancelled", From::Hidden, {CancelPrompt()}, 0, {IOCTL_CHECK_PASSWORD}, false, nullptr},
        {"close button, accepted", From::CloseButton, {}, QMessageBox::Yes, {IOCTL_EXIT}, true, nullptr},
        {"close button, No", From::CloseButton, {}, QMessageBox::No, {}, false, nullptr},
    };
    for (const Case& c : cases) {
        m_dlg.reset();
        m_server.reset();
        Start();
        if (c.from != From::Hidden)
            ShowWithRightPassword();
        question = SeenMessage{};
        message = SeenMessage{};
        ModalScript script;
        for (const auto& step : c.steps)
            script.Then(step);
        if (c.answer != 0)
            script.Then(AnswerMessage(question, c.answer));
        if (c.from == From::CloseButton)
            QTest::mouseClick(m_dlg.get(), Qt::LeftButton, {}, m_dlg->mapFromGlobal(m_dlg->Frame().CloseRect().center()));
        else
            m_dlg->OnCommand(ID_MENU_EXIT);
        EXPECT_TRUE(script.Finished()) << c.what;
        EXPECT_EQ(SentCodes(), c.codes) << c.what;
        EXPECT_EQ(m_dlg->HasEnded(), c.ended) << c.what;
        // Ending closes the channel and hides the tray icon; a case that does not end keeps both.
        EXPECT_EQ(m_dlg->IsChannelOpen(), !c.ended) << c.what;
        EXPECT_EQ(m_dlg->TrayIcon()->isVisible(), !c.ended) << c.what;
        if (c.answer != 0) {
            EXPECT_EQ(question.title, "Exit") << c.what;
            EXPECT_EQ(question.text,
                      "WinOstrel will exit,and the file(s) will not be protected! Do you want to continue?");
            EXPECT_EQ(question.icon, QMessageBox::Warning);
            EXPECT_EQ(question.buttons, int(QMessageBox::Yes | QMessageBox::No));
        }
        if (c.ended) {
            // The exit request carries the accepted password's scrambled form.
            EXPECT_EQ(Sent().back().input, ScrambledWire(kRight)) << c.what;
        }
    }
}

TEST_F(MainDlgTest, RefusedExitSaysThePasswordIsIncorrectAndKeepsRunning)
{
    Start();
    ShowWithRightPassword();
    // The daemon's password changed behind the program's back: the stored
    // form no longer passes.
    m_dlg->hide();
    // As the double-click test shows, a refused password typed while hidden is still stored, so
    // the stored form is now one the daemon rejects; show() then brings the window up without a
    // prompt.
    ModalScript show;
    show.Then(TypePassword("stale"));
    m_dlg->OnCommand(ID_MENU_SHOW_MAINWINDOW);
    ASSERT_TRUE(show.Finished());
    m_dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_dlg.get()));
    // Only the close button's requests are checked from here.
    m_nMark = m_server->Requests().size();

    SeenMessage question;
    SeenMessage refusal;
    ModalScript script;
    // The close button asks first and then sends the exit request with the stale form; the
    // daemon's refusal brings the incorrect-password warning.
    script.Then(AnswerMessage(question, QMessageBox::Yes)).Then(AnswerMessage(refusal, QMessageBox::Ok));
    QTest::mouseClick(m_dlg.get(), Qt::LeftButton, {}, m_dlg->mapFromGlobal(m_dlg->Frame().CloseRect().center()));
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(refusal.title, "WinOstrel");
    EXPECT_EQ(refusal.text, "Password is incorrect!");
    EXPECT_EQ(refusal.icon, QMessageBox::Warning);
    // No password check comes before the exit request on the close path.
    EXPECT_EQ(SentCodes(), std::vector<std::uint32_t>{IOCTL_EXIT});
    EXPECT_FALSE(m_dlg->HasEnded());
    EXPECT_TRUE(m_dlg->isVisible());
    EXPECT_TRUE(m_dlg->IsChannelOpen());
    EXPECT_TRUE(m_dlg->TrayIcon()->isVisible());
}

// Builds a step that types the same text into both new-password fields and presses OK; any other
// window is closed instead, so the script cannot hang on an unexpected box.
ModalScript::Step TypeNewPassword(const std::string& text)
{
    return [text](QWidget* widget) {
        auto* dialog = qobject_cast<CChangePasswordDlg*>(widget);
        if (dialog == nullptr) {
            widget->close();
            return;
        }
        dialog->NewPasswordEdit().setText(QString::fromStdString(text));
        dialog->ConfirmEdit().setText(QString::fromStdString(text));
        Click(dialog->OkButton());
    };
}

TEST_F(MainDlgTest, ChangePasswordReplacesTheStoredFormOnlyOnSuccess)
{
    // A 29-character password still produces the same 63-byte request.
    const std::string k29(29, 'z');
    struct Case {
        const char* what;
        bool daemonAccepts;
        bool cancel;
        std::string newText;
        bool failureMessage;
    };
    const Case cases[] = {
        {"accepted", true, false, "Fresh-Pass", false},
        {"accepted, 29 characters", true, false, k29, false},
        {"refused", false, false, "Fresh-Pass", true},
        {"cancelled", true, true, "", false},
    };
    for (const Case& c : cases) {
        m_dlg.reset();
        m_server.reset();
        // Set before Start so the server answers the change request this case's way.
        m_daemon.changeOk = c.daemonAccepts;
        Start();
        ShowWithRightPassword();
        SeenMessage seen;
        ModalScript script;
        if (c.cancel)
            script.Then([](QWidget* widget) { widget->close(); });
        else
            script.Then(TypeNewPassword(c.newText));
        if (c.failureMessage)
            script.Then(AnswerMessage(seen, QMessageBox::Ok));
        m_dlg->OnChangePassword();
        EXPECT_TRUE(script.Finished()) << c.what;
        const auto sent = Sent();
        if (c.cancel) {
            EXPECT_TRUE(sent.empty()) << c.what;
            EXPECT_EQ(m_dlg->Scrambled(), ScramblePassword(kRight));
            continue;
        }
        ASSERT_EQ(sent.size(), 1u) << c.what;
        EXPECT_EQ(sent[0].code, IOCTL_CHANGE_PASSWORD);
        // The request carries the old and new scrambled forms in a 63-byte buffer, whatever the
        // new password's length.
        const ChangePasswordBuffer expected =
            BuildChangePasswordBuffer(ScramblePassword(kRight), ScramblePassword(c.newText));
        EXPECT_EQ(sent[0].input, Bytes(expected.begin(), expected.end())) << c.what;
        EXPECT_EQ(sent[0].input.size(), 63u);
        // Only an accepted change replaces the stored form; a refused one keeps the old.
        EXPECT_EQ(m_dlg->Scrambled(), c.daemonAccepts ? ScramblePassword(c.newText) : ScramblePassword(kRight))
            << c.what;
        if (c.failureMessage) {
            EXPECT_EQ(seen.title, "WinOstrel");
            EXPECT_EQ(seen.text, "Change password failed!");
            EXPECT_EQ(seen.icon, QMessageBox::Warning);
        }
        // The change dialog's new-password buffer is empty afterwards in every case that typed
        // one.
        EXPECT_TRUE(TextOf(m_dlg->ChangePasswordDialog().m_szNewPassword).empty()) << c.what;
    }
}

} // namespace
