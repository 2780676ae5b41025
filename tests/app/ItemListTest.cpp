// The item list of the main window and the item commands, against the
// recording stand-in for the daemon: the bytes sent, the rows shown, the
// messages told.
#include "app/MainDlgFixture.h"
#include "app/DaemonCallWait.h"
#include "support/RootSuite.h"
#include "protocol/ListFiles.h"
#include "protocol/QueryAnswers.h"
#include "listview/CSortListCtrl.h"
#include "skin/CControlToolTip.h"
#include "support/UnprivilegedScope.h"

#include <QTreeWidgetItemIterator>

#include <QGuiApplication>
#include <QTimer>

#include <fstream>
#include <future>
#include <set>

namespace {

// Gives the request's input as text and drops one trailing NUL so expectations can be plain
// strings; a NUL inside the text stays, as in the folder entries request.
std::string Wire(const RecordedRequest& request)
{
    std::string text(request.input.begin(), request.input.end());
    if (!text.empty() && text.back() == '\0')
        text.pop_back();
    return text;
}

class ItemListTest : public MainDlgFixture {
protected:
    ItemListTest()
    {
        // Readable by the unprivileged user some cases act as, like a real
        // machine's drive map and drives.
        std::filesystem::permissions(m_layout.Root(), std::filesystem::perms::owner_all |
                                                          std::filesystem::perms::group_read |
                                                          std::filesystem::perms::group_exec |
                                                          std::filesystem::perms::others_read |
                                                          std::filesystem::perms::others_exec);
        m_driveC = m_layout.Root() / "driveC";
        std::filesystem::create_directories(m_driveC);
        const auto map = m_layout.Root() / "sysroot/etc/ostrel/dosdevices";
        std::filesystem::create_directories(map);
        std::filesystem::create_directory_symlink(m_driveC, map / "c:");
        // Every request reaches Answer first; when it returns nullopt, the fake daemon's default
        // answers apply.
        m_daemon.answerOverride = [this](const RecordedRequest& request) { return Answer(request); };
    }

    // The list files the program reads at start-up.
    void WriteLists(const ListContents& contents)
    {
        std::filesystem::create_directories(m_layout.Data());
        // The categories run from WriteFolder to WriteDrive and contents is indexed by category
        // minus one, so contents[0] belongs to WriteFolder and contents[5] to WriteDrive.
        for (int category = WriteFolder; category <= WriteDrive; ++category) {
            const auto cat = static_cast<ItemCategory>(category);
            std::ofstream(m_layout.Data() / ListFileName(cat), std::ios::binary)
                << EncodeListFile(cat, contents[static_cast<std::size_t>(category) - 1]);
        }
        // The size file is written from the same contents, so it matches the list files.
        std::ofstream(m_layout.Data() / kSizeFileName, std::ios::binary) << EncodeSizeFile(contents);
    }

    void MakeFile(const std::string& relative, const std::string& content = "content")
    {
        // Parent folders are created first, so a nested path such as DATA/SUB/deep.txt works in
        // one call.
        std::filesystem::create_directories((m_driveC / relative).parent_path());
        std::ofstream(m_driveC / relative) << content;
    }

    void StartShown(const ListContents& contents)
    {
        WriteLists(contents);
        Start();
        ShowWithRightPassword();
    }

    // The shown window with one write-protected folder, C:\DATA\, in view.
    void ShowOneWriteFolder()
    {
        std::filesystem::create_directories(m_driveC / "DATA");
        ListContents contents;
        contents[0] = {"C:\\DATA\\"};
        StartShown(contents);
        SelectCategory(WriteFolder);
    }

    // The daemon's answers beyond the defaults: refused codes, the states
    // it holds and the folder entries it lists.
    std::optional<ScriptedAnswer> Answer(const RecordedRequest& request)
    {
        // Answer runs on the server's thread, so m_refused is read under the same lock that Refuse
        // and the delete test take to change it.
        std::lock_guard lock(m_mutex);
        // Any refused code gets status 0 and no output, before the state and entry answers are
        // considered.
        if (m_refused.contains(request.code))
            return ScriptedAnswer{0, {}};
        if (request.code == IOCTL_GET_ITEM_STATES) {
            // The states are encoded from m_states as it is when the request arrives, so a test
            // sets m_states before the command that queries them.
            ScriptedAnswer answer{1, {}};
            for (const ItemStateEntry& entry : m_states)
                AppendItemState(answer.output, entry);
            return answer;
        }
        if (request.code == IOCTL_GET_FOLDER_ENTRIES) {
            ScriptedAnswer answer{1, {}};
            for (const FolderEntry& entry : m_entries)
                AppendFolderEntry(answer.output, entry);
            return answer;
        }
        return std::nullopt;
    }

    void Refuse(std::uint32_t code)
    {
        std::lock_guard lock(m_mutex);
        m_refused.insert(code);
    }

    void SelectCategory(int category)
    {
        // Category 0 stands for the tree's root, the first top-level item.
        if (category == 0) {
            m_dlg->Tree().setCurrentItem(m_dlg->Tree().topLevelItem(0));
            return;
        }
        for (QTreeWidgetItemIterator it(&m_dlg->Tree()); *it != nullptr; ++it) {
            // Only a leaf is taken, so a parent item that carries the same number in UserRole is
            // passed over.
            if ((*it)->data(0, Qt::UserRole).toInt() == category && (*it)->childCount() == 0) {
                m_dlg->Tree().setCurrentItem(*it);
                return;
            }
        }
        // FAIL returns only from this helper, so the calling test goes on after it with the old
        // selection.
        FAIL() << "no tree item for " << category;
    }

    ItemListModel& Rows() { return m_dlg->List().Model(); }
    QString Cell(int row, int column) { return Rows().Text(row, column); }
    int FindRow(const QString& name)
    {
        for (int row = 0; row < Rows().RowCount(); ++row)
            if (Cell(row, 0) == name)
                return row;
        // -1 means no row has that text in column 0.
        return -1;
    }
    void Select(const QString& name)
    {
        const int row = FindRow(name);
        // If the row is missing, the failed ASSERT returns from Select without changing the
        // selection.
        ASSERT_GE(row, 0) << name.toStdString();
        m_dlg->List().SelectRow(row);
    }
    void DoubleClick(const QString& name)
    {
        Select(name);
        // The handler is called directly rather than through a double click.
        m_dlg->ItemListView().OnListDblClk();
    }

    // Runs a command and returns the text of the one message box it showed
    // (empty when none showed).
    QString MessageOf(const std::function<void()>& command)
    {
        // If the command shows no box, the step never runs and seen.text stays empty, which is the
        // empty result that callers expect.
        ModalScript script(std::chrono::seconds(5));
        SeenMessage seen;
        script.Then(AnswerMessage(seen, QMessageBox::Ok));
        command();
        return seen.text;
    }

    std::vector<std::string> SentWires(std::uint32_t code)
    {
        std::vector<std::string> wires;
        // Only requests after m_nMark are counted, so each test moves the mark before the command
        // it checks.
        for (const RecordedRequest& request : Sent())
            if (request.code == code)
                wires.push_back(Wire(request));
        return wires;
    }

    // The password in its scrambled form, as it appears inside the wire texts.
    std::string P() const { return ScramblePassword(kRight); }

    std::filesystem::path m_driveC;
    std::mutex m_mutex;
    std::set<std::uint32_t> m_refused;
    std::vector<ItemStateEntry> m_states;
    std::vector<FolderEntry> m_entries;
};

TEST_F(ItemListTest, CommandsRefuseWhatTheyCannotDoWithTheirMessages)
{
    std::filesystem::create_directories(m_driveC / "DATA/SUB");
    ListContents contents;
    contents[0] = {"C:\\DATA\\"};
    StartShown(contents);
    m_states = {{WriteFolder, Paused, "C:\\DATA\\"}};

    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::function<void()> command;
        const char* message;
    };
    auto rootSelected = [this] { SelectCategory(0); };
    auto folderView = [this] {
        // Selecting the root first makes the choice of WriteFolder a change of the current item
        // every time, even when WriteFolder was current before.
        SelectCategory(0);
        SelectCategory(WriteFolder);
        DoubleClick("C:\\DATA\\");
        ASSERT_TRUE(m_dlg->ItemListView().IsFolderView());
        Select("C:\\DATA\\SUB\\");
    };
    auto pausedRow = [this] {
        SelectCategory(0);
        SelectCategory(WriteFolder);
        Select("C:\\DATA\\");
    };
    const Case cases[] = {
        {"delete, root selected", rootSelected, [this] { m_dlg->OnDelete(); }, "Please select a item first!"},
        {"pause, root selected", rootSelected, [this] { m_dlg->OnPause(); }, "Please select a item first!"},
        {"resume, root selected", rootSelected, [this] { m_dlg->OnResume(); }, "Please select a item first!"},
        {"delete, folder view", folderView, [this] { m_dlg->OnDelete(); }, "This sub item can't be delete!"},
        {"pause, folder view", folderView, [this] { m_dlg->OnPause(); }, "This sub item can't be paused!"},
        {"resume, folder view", folderView, [this] { m_dlg->OnResume(); }, "This sub item can't be protected!"},
        {"pause of a paused row", pausedRow, [this] { m_dlg->OnPause(); }, "This item had been paused!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        // Moving the mark limits SentCodes to what this case's command sent.
        m_nMark = m_server->Requests().size();
        EXPECT_EQ(MessageOf(c.command), c.message);
        // A refused command sends neither a remove nor a state change.
        for (const std::uint32_t code : SentCodes())
            EXPECT_TRUE(code != IOCTL_REMOVE_ITEM && code != IOCTL_SET_ITEM_STATE) << "sent " << code;
    }
    {
        SCOPED_TRACE("resume of a protected row");
        // With the daemon now reporting the folder as protected, a resume is refused with the
        // matching message.
        m_states = {{WriteFolder, Protected, "C:\\DATA\\"}};
        pausedRow();
        EXPECT_EQ(MessageOf([this] { m_dlg->OnResume(); }), "This item had been protected!");
    }
}

TEST_F(ItemListTest, PauseAndResumeSendStateRecordsAndShowOnlyWhatTheDaemonTook)
{
    ShowOneWriteFolder();
    Select("C:\\DATA\\");
    // Column 4 shows the item's state.
    EXPECT_EQ(Cell(0, 4), "Protected");

    m_nMark = m_server->Requests().size();
    EXPECT_EQ(MessageOf([this] { m_dlg->OnPause(); }), "");
    // One state record goes out for the selected path, carrying the scrambled password.
    EXPECT_EQ(SentWires(IOCTL_SET_ITEM_STATE), (std::vector<std::string>{"C:\\DATA\\," + P() + ",11"}));
    EXPECT_EQ(Cell(0, 4), "Pause");
    EXPECT_EQ(m_dlg->Lists()[WriteFolder].At(0).State(), Paused);

    m_nMark = m_server->Requests().size();
    EXPECT_EQ(MessageOf([this] { m_dlg->OnPause(); }), "This item had been paused!");
    // A second pause is refused by the window itself, so no request reaches the daemon.
    EXPECT_TRUE(SentWires(IOCTL_SET_ITEM_STATE).empty());

    Refuse(IOCTL_SET_ITEM_STATE);
    // With the daemon refusing, the message reports the failure and neither the row nor the stored
    // state changes.
    EXPECT_EQ(MessageOf([this] { m_dlg->OnResume(); }), "Resume paused item failed!");
    EXPECT_EQ(Cell(0, 4), "Pause") << "a refused resume keeps the old State";
    EXPECT_EQ(m_dlg->Lists()[WriteFolder].At(0).State(), Paused);
}

TEST_F(ItemListTest, StatesShownAreTheDaemonsAfterTheProgramStartsAgain)
{
    std::filesystem::create_directories(m_driveC / "A");
    std::filesystem::create_directories(m_driveC / "B");
    ListContents contents;
    contents[1] = {"C:\\A\\", "C:\\B\\"};
    m_states = {{FullFolder, Paused, "C:\\A\\"}, {FullFolder, Protected, "C:\\B\\"}};
    StartShown(contents);
    SelectCategory(FullFolder);
    EXPECT_EQ(Cell(FindRow("C:\\A\\"), 4), "Pause");
    EXPECT_EQ(Cell(FindRow("C:\\B\\"), 4), "Protected");
    // AllPaused stays 0 because only one of the two items is paused.
    EXPECT_EQ(m_dlg->AllPaused(), 0);

    // Every item paused: the toggle offers to resume them all.
    m_states = {{FullFolder, Paused, "C:\\A\\"}, {FullFolder, Paused, "C:\\B\\"}};
    // The window and the server are destroyed and then started again; m_daemon and its m_states
    // belong to the fixture, so the new run gets the new states.
    m_dlg.reset();
    m_server.reset();
    Start();
    ShowWithRightPassword();
    // Now every item is paused, so AllPaused is 1 and the tooltip offers to resume.
    EXPECT_EQ(m_dlg->AllPaused(), 1);
    EXPECT_EQ(m_dlg->ToolTip().TipText(IDC_PAUSE_ALL), "Resume all paused items");
}

TEST_F(ItemListTest, PauseAllTogglesOnlyWhenTheSecondCodeIsTaken)
{
    ShowOneWriteFolder();

    m_nMark = m_server->Requests().size();
    // The paused state is set before the toggle, so the states the window asks for afterwards show
    // the row as paused.
    m_states = {{WriteFolder, Paused, "C:\\DATA\\"}};
    m_dlg->OnPauseAll();
    // This first toggle sends the pause-all code twice, each time with the scrambled password.
    EXPECT_EQ(SentWires(IOCTL_PAUSE_ALL), (std::vector<std::string>{P(), P()}));
    EXPECT_EQ(m_dlg->AllPaused(), 1);
    EXPECT_EQ(m_dlg->ToolTip().TipText(IDC_PAUSE_ALL), "Resume all paused items");
    EXPECT_EQ(Cell(0, 4), "Pause") << "the rows follow the toggle";

    m_nMark = m_server->Requests().size();
    m_states = {{WriteFolder, Protected, "C:\\DATA\\"}};
    m_dlg->OnPauseAll();
    // The second toggle sends one pause-all and one resume-all, and the window goes back to the
    // protected view.
    EXPECT_EQ(SentWires(IOCTL_PAUSE_ALL).size(), 1u);
    EXPECT_EQ(SentWires(IOCTL_RESUME_ALL).size(), 1u);
    EXPECT_EQ(m_dlg->AllPaused(), 0);
    EXPECT_EQ(m_dlg->ToolTip().TipText(IDC_PAUSE_ALL), "Pause all protected items");
    EXPECT_EQ(Cell(0, 4), "Protected");

    Refuse(IOCTL_PAUSE_ALL);
    // A refused pause-all is reported as a wrong password, and the toggle and its tooltip stay as
    // they were.
    EXPECT_EQ(MessageOf([this] { m_dlg->OnPauseAll(); }), "Password is incorrect!");
    EXPECT_EQ(m_dlg->AllPaused(), 0);
    EXPECT_EQ(m_dlg->ToolTip().TipText(IDC_PAUSE_ALL), "Pause all protected items");
}

TEST_F(ItemListTest, DeleteRemovesByTheCutPathAndRefillsWhateverTheAnswer)
{
    const auto driveE = m_layout.Root() / "driveE";
    std::filesystem::create_directories(driveE);
    // Drive E is mapped to a directory of its own in the same way as drive C.
    std::filesystem::create_directory_symlink(driveE, m_layout.Root() / "sysroot/etc/ostrel/dosdevices/e:");
    ListContents contents;
    contents[5] = {"E"};
    StartShown(contents);
    SelectCategory(WriteDrive);
    // The list stores the drive as "E", but the row shows it as "E:\".
    ASSERT_EQ(Cell(0, 0), "E:\\");

    Refuse(IOCTL_REMOVE_ITEM);
    Select("E:\\");
    EXPECT_EQ(MessageOf([this] { m_dlg->OnDelete(); }), "Remove write protected drive failed!");
    // A refused remove keeps the row.
    EXPECT_EQ(FindRow("E:\\"), 0);

    {
        // The refusals are cleared under the lock, because the server thread reads them in Answer.
        std::lock_guard lock(m_mutex);
        m_refused.clear();
    }
    m_nMark = m_server->Requests().size();
    Select("E:\\");
    EXPECT_EQ(MessageOf([this] { m_dlg->OnDelete(); }), "");
    // The remove carries the stored form "E", not the "E:\" shown in the row.
    EXPECT_EQ(SentWires(IOCTL_REMOVE_ITEM), (std::vector<std::string>{"E," + P() + ",6"}));
    EXPECT_EQ(Rows().RowCount(), 0);
    EXPECT_TRUE(m_dlg->Lists()[WriteDrive].IsEmpty());
}

TEST_F(ItemListTest, VanishedItemsAreRemovedAndUnreadableOnesKept)
{
    std::filesystem::create_directories(m_driveC / "LOCKED/INNER");
    ListContents contents;
    contents[0] = {"C:\\GONE\\", "C:\\LOCKED\\INNER\\"};
    WriteLists(contents);
    Start();
    ShowWithRightPassword();
    // The folder is locked only after start-up has read the lists.
    std::filesystem::permissions(m_driveC / "LOCKED", std::filesystem::perms::none);
    UnprivilegedScope unprivileged;
    // When the user can still search the folder, for example because privileges were not dropped,
    // the test is skipped because it cannot check the case.
    if (!UnprivilegedScope::CannotSearch(m_driveC / "LOCKED"))
        OSTREL_SKIP_WITHOUT(UnprivilegedScope::kSkipReason);
    m_nMark = m_server->Requests().size();
    SelectCategory(WriteFolder);
    // Showing the category removes only the item whose folder is gone; the unreadable one is
    // neither removed nor requested.
    EXPECT_EQ(SentWires(IOCTL_REMOVE_ITEM), (std::vector<std::string>{"C:\\GONE\\," + P() + ",1"}));
    EXPECT_EQ(FindRow("C:\\GONE\\"), -1);
    EXPECT_EQ(FindRow("C:\\LOCKED\\INNER\\"), 0) << "a folder the user cannot look into is still there";
    EXPECT_TRUE(m_dlg->Lists()[WriteFolder].Contains("C:\\LOCKED\\INNER\\"));
}

TEST_F(ItemListTest, ColumnLayoutsFollowTheCategoriesShown)
{
    StartShown(ListContents{});
    struct Step {
        int category;
        int layout;
        const char* column1;
    };
    // Root (0) keeps the layout of the category shown before it: after FullFile it stays 4, and
    // after WriteDrive it stays 6.
    const Step steps[] = {{FullDrive, 5, "Type"}, {WriteFile, 3, "Size"}, {FullFile, 4, "Size"},
                          {0, 4, "Size"},         {WriteDrive, 6, "Type"}, {0, 6, "Type"}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.category);
        SelectCategory(step.category);
        EXPECT_EQ(m_dlg->Layout(), step.layout);
        EXPECT_EQ(Rows().headerData(1, Qt::Horizontal).toString(), step.column1);
    }
}

TEST_F(ItemListTest, DoubleClicksGoIntoFoldersAndBackUpOneLevelAtATime)
{
    MakeFile("DATA/SUB/deep.txt");
    MakeFile("DATA/top.txt");
    ListContents contents;
    contents[0] = {"C:\\DATA\\"};
    StartShown(contents);
    SelectCategory(WriteFolder);
    // The row of the listed folder itself carries item data 1.
    EXPECT_EQ(Rows().ItemData(0), 1);

    DoubleClick("C:\\DATA\\");
    MainItemList& view = m_dlg->ItemListView();
    EXPECT_EQ(view.m_strViewRoot, "C:\\DATA\\");
    EXPECT_EQ(Cell(0, 0), "..");
    // In folder view the ".." row comes first and carries item data 4.
    EXPECT_EQ(Rows().ItemData(0), 4);
    std::set<std::pair<QString, std::int64_t>> entries;
    for (int row = 1; row < Rows().RowCount(); ++row) {
        // For each entry the tens digit of the item data equals its row and the ones digit is its
        // kind; the test expects 3 for the subfolder and 2 for the file. A set is used because the
        // order of the entries is not checked.
        entries.insert({Cell(row, 0), Rows().ItemData(row) % 10});
        EXPECT_EQ(Rows().ItemData(row) / 10, row);
        EXPECT_EQ(Cell(row, 4), "Protected");
    }
    EXPECT_EQ(entries, (std::set<std::pair<QString, std::int64_t>>{{"C:\\DATA\\SUB\\", 3}, {"C:\\DATA\\top.txt", 2}}));

    DoubleClick("C:\\DATA\\SUB\\");
    // m_strViewRoot stays the listed folder, while m_strViewFolder follows the descent.
    EXPECT_EQ(view.m_strViewFolder, "C:\\DATA\\SUB\\");
    EXPECT_EQ(FindRow("C:\\DATA\\SUB\\deep.txt"), 1);
    DoubleClick("..");
    EXPECT_EQ(view.m_strViewFolder, "C:\\DATA\\");
    // Each ".." goes up one level, and the one at the root leaves folder view and brings the item
    // list back.
    DoubleClick("..");
    EXPECT_FALSE(view.IsFolderView());
    EXPECT_EQ(Cell(0, 0), "C:\\DATA\\");
}

TEST_F(ItemListTest, AFolderTheUserCannotReadIsListedByTheDaemon)
{
    std::filesystem::create_directories(m_driveC / "VAULT");
    ListContents contents;
    contents[1] = {"C:\\VAULT\\"};
    StartShown(contents);
    SelectCategory(FullFolder);
    std::filesystem::permissions(m_driveC / "VAULT", std::filesystem::perms::none);
    // The daemon lists these entries, since the user can no longer read the folder.
    m_entries = {{"secret.doc", false, 2048, 1'000'000'000}, {"Inner", true, 0, 1'000'000'000}};
    UnprivilegedScope unprivileged;
    if (!UnprivilegedScope::CannotSearch(m_driveC / "VAULT"))
        OSTREL_SKIP_WITHOUT(UnprivilegedScope::kSkipReason);
    m_nMark = m_server->Requests().size();
    DoubleClick("C:\\VAULT\\");
    const auto asked = SentWires(IOCTL_GET_FOLDER_ENTRIES);
    ASSERT_EQ(asked.size(), 1u);
    // The request is the folder path, a NUL and the scrambled password; Wire drops only the final
    // NUL.
    EXPECT_EQ(asked[0], std::string("C:\\VAULT\\") + '\0' + P());
    EXPECT_EQ(FindRow("C:\\VAULT\\secret.doc"), 1);
    // 2048 bytes are shown as "2 KB".
    EXPECT_EQ(Cell(1, 1), "2 KB");
    // A directory entry is shown with a trailing backslash.
    EXPECT_EQ(FindRow("C:\\VAULT\\Inner\\"), 2);
}

TEST_F(ItemListTest, DoubleClickOnAFileReleasesOpensAndRestores)
{
    MakeFile("DATA/X.DOC");
    ListContents contents;
    contents[1] = {"C:\\DATA\\"};
    contents[3] = {"C:\\DATA\\X.DOC"};
    StartShown(contents);
    std::mutex openedMutex;
    std::vector<std::string> opened;
    // The opener only records the path; a mutex guards the list because the test reads it while
    // waiting.
    m_dlg->Release().SetOpener([&](const std::string& path) {
        std::lock_guard lock(openedMutex);
        opened.push_back(path);
    });
    SelectCategory(FullFile);
    m_nMark = m_server->Requests().size();
    DoubleClick("C:\\DATA\\X.DOC");
    // The four records come in pairs for the parent folder and the file, the second pair after the
    // first.
    const std::vector<std::string> expected{"C:\\DATA\\," + P() + ",21", "C:\\DATA\\X.DOC," + P() + ",41",
                                            "C:\\DATA\\," + P() + ",20", "C:\\DATA\\X.DOC," + P() + ",40"};
    auto openedCount = [&] {
        std::lock_guard lock(openedMutex);
        return opened.size();
    };
    // qWaitFor keeps processing events for up to 5 seconds, until all four records are sent and
    // one open has been recorded.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return SentWires(IOCTL_SET_ITEM_STATE).size() == expected.size() && openedCount() == 1; }, 5000));
    EXPECT_EQ(SentWires(IOCTL_SET_ITEM_STATE), expected);
    std::lock_guard lock(openedMutex);
    EXPECT_EQ(opened, (std::vector<std::string>{(m_driveC / "DATA/X.DOC").string()}));
}

const QString kServiceDown = QStringLiteral("WinOstrel protection service is not running!");

// The daemon stopped behind the shown window and started again: while it is
// down every command says so (never that the password is wrong), and once it
// is back pause, resume and the exit work without starting the program anew.
TEST_F(ItemListTest, ADaemonStoppedAndStartedAgainIsToldAsSuchAndThenReachedAgain)
{
    ShowOneWriteFolder();

    // Destroying the server leaves the window with no daemon to reach.
    m_server.reset();
    const std::pair<const char*, std::function<void()>> commands[] = {
        {"pause", [this] { m_dlg->OnPause(); }},
        {"pause all", [this] { m_dlg->OnPauseAll(); }},
        {"delete", [this] { m_dlg->OnDelete(); }},
        {"exit from the menu", [this] { m_dlg->OnMenuExit(); }},
    };
    for (const auto& [what, command] : commands) {
        Select("C:\\DATA\\");
        // Each command reports that the service is down, not that the password is wrong.
        EXPECT_EQ(MessageOf(command), kServiceDown) << what;
    }
    EXPECT_EQ(m_dlg->Lists()[WriteFolder].Count(), 1u) << "an undelivered delete keeps the item";
    EXPECT_FALSE(m_dlg->HasEnded());

    SeenMessage question;
    SeenMessage refusal;
    {
        ModalScript script;
        // Closing the window first asks a question, which is answered Yes, and then reports the
        // service as down, so the window stays.
        script.Then(AnswerMessage(question, QMessageBox::Yes)).Then(AnswerMessage(refusal, QMessageBox::Ok));
        m_dlg->OnClose();
        EXPECT_TRUE(script.Finished());
    }
    EXPECT_EQ(refusal.text, kServiceDown);
    EXPECT_FALSE(m_dlg->HasEnded());

    // Shown from the tray while the daemon is down: the typed password is
    // not called wrong.
    m_dlg->hide();
    SeenMessage down;
    {
        ModalScript script;
        script.Then(TypePassword(kRight)).Then(AnswerMessage(down, QMessageBox::Ok));
        m_dlg->OnTrayNotify(kTrayIconId, WM_LBUTTONDBLCLK);
        EXPECT_TRUE(script.Finished());
    }
    EXPECT_EQ(down.text, kServiceDown);
    // After the refusal the window stays hidden.
    EXPECT_FALSE(m_dlg->isVisible());

    StartServer();
    // The new server's log starts empty, so the mark goes back to 0.
    m_nMark = 0;
    ShowWithRightPassword();
    SelectCategory(WriteFolder);
    Select("C:\\DATA\\");
    EXPECT_EQ(MessageOf([this] { m_dlg->OnPause(); }), "");
    EXPECT_EQ(Cell(0, 4), "Pause");
    EXPECT_EQ(MessageOf([this] { m_dlg->OnResume(); }), "");
    EXPECT_EQ(Cell(0, 4), "Protected");
    EXPECT_EQ(SentWires(IOCTL_SET_ITEM_STATE),
              (std::vector<std::string>{"C:\\DATA\\," + P() + ",11", "C:\\DATA\\," + P() + ",10"}));

    SeenMessage confirm;
    ModalScript script;
    script.Then(AnswerMessage(confirm, QMessageBox::Yes));
    m_dlg->OnMenuExit();
    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(m_dlg->HasEnded());
    // After a confirmed exit the last request is the exit code.
    EXPECT_EQ(SentCodes().back(), IOCTL_EXIT);
}

// A slow answer: the window's thread keeps running its events with a busy
// cursor, and a click on the same command meanwhile is dropped, so the
// command runs once and its result is the same as without the wait.
TEST_F(ItemListTest, ASlowDaemonLeavesTheWindowRunningBusyAndRunsACommandOnce)
{
    ShowOneWriteFolder();
    Select("C:\\DATA\\");

    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // State requests are held until the window's thread releases them; any other request is
    // answered at once.
    m_daemon.answerOverride = [this, released](const RecordedRequest& request) {
        // Held until the window's thread lets it go (or, should that thread
        // be stuck, a while later).
        if (request.code == IOCTL_SET_ITEM_STATE)
            released.wait_for(std::chrono::seconds(10));
        return Answer(request);
    };
    bool sawWaiting = false;
    bool sawBusyCursor = false;
    // A zero timer on the window can only fire while the window's thread processes events, which
    // here happens during the wait inside OnPause; there it records what it sees, clicks Pause
    // again and then releases the answer.
    QTimer::singleShot(0, m_dlg.get(), [&] {
        sawWaiting = IsWaitingForDaemon();
        sawBusyCursor = QGuiApplication::overrideCursor() != nullptr &&
                        QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
        Click(*m_dlg->Button(IDC_PAUSE));
        release.set_value();
    });
    m_nMark = m_server->Requests().size();
    EXPECT_EQ(MessageOf([this] { m_dlg->OnPause(); }), "");

    EXPECT_TRUE(sawWaiting) << "the window's thread ran a timer while the daemon was answering";
    EXPECT_TRUE(sawBusyCursor);
    // Once the answer has arrived, the busy cursor is removed and no wait is pending.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(IsWaitingForDaemon());
    // Only one state record was sent, so the second click had no effect.
    EXPECT_EQ(SentWires(IOCTL_SET_ITEM_STATE), (std::vector<std::string>{"C:\\DATA\\," + P() + ",11"}));
    EXPECT_EQ(Cell(0, 4), "Pause");
    EXPECT_EQ(m_dlg->Lists()[WriteFolder].At(0).State(), Paused);
}

} // namespace
