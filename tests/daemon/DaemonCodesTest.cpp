// Every control code against a real ostreld, with right and wrong passwords.
#include "DaemonFixture.h"

#include "protocol/AsciiCase.h"
#include "protocol/ItemRecords.h"
#include "store/ItemListLoader.h"

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

using DaemonCodesTest = DaemonFixture;

// Each of these four codes carries only the password text. A wrong and an empty password are
// refused before the right one is accepted. IOCTL_EXIT comes last; it moves the daemon to
// kStateNeedsList, as StatesFollowExitAndInitList shows.
TEST_F(DaemonCodesTest, PasswordOnlyCodesAcceptTheRightPasswordAndRefuseAWrongOne)
{
    for (const std::uint32_t code : {IOCTL_CHECK_PASSWORD, IOCTL_PAUSE_ALL, IOCTL_RESUME_ALL, IOCTL_EXIT}) {
        SCOPED_TRACE(code);
        EXPECT_FALSE(Send(code, m_wrong));
        EXPECT_FALSE(Send(code, ""));
        EXPECT_TRUE(Send(code, m_password));
    }
}

TEST_F(DaemonCodesTest, ItemRecordsOfEveryCategoryNeedTheRightPassword)
{
    struct Case {
        ItemCategory category;
        std::string path;
    };
    // Paths ending in '/' are made as folders. Both drive categories use the letter D, which the
    // sandbox maps, unlike E.
    const std::vector<Case> cases = {
        {WriteFolder, MakeOnDriveC("wfolder/")},   {FullFolder, MakeOnDriveC("ffolder/")},
        {WriteFile, MakeOnDriveC("wfile.txt")},    {FullFile, MakeOnDriveC("ffile.txt")},
        {FullDrive, "D"},                          {WriteDrive, "D"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.path);
        EXPECT_FALSE(Send(IOCTL_ADD_ITEM, FormatAddRecord(item.path, m_wrong, item.category)));
        EXPECT_TRUE(Send(IOCTL_ADD_ITEM, FormatAddRecord(item.path, m_password, item.category)));
        EXPECT_FALSE(Send(IOCTL_SET_ITEM_STATE, FormatStateRecord(item.path, m_wrong, item.category, Paused)));
        EXPECT_TRUE(Send(IOCTL_SET_ITEM_STATE, FormatStateRecord(item.path, m_password, item.category, Paused)));
        EXPECT_TRUE(Send(IOCTL_SET_ITEM_STATE, FormatStateRecord(item.path, m_password, item.category, Protected)));
        EXPECT_FALSE(Send(IOCTL_REMOVE_ITEM, FormatRemoveRecord(item.path, m_wrong, item.category)));
        EXPECT_TRUE(Send(IOCTL_REMOVE_ITEM, FormatRemoveRecord(item.path, m_password, item.category)));
        // A second remove of the same item is refused because the first one already took it out.
        EXPECT_FALSE(Send(IOCTL_REMOVE_ITEM, FormatRemoveRecord(item.path, m_password, item.category)));
    }
}

TEST_F(DaemonCodesTest, AddIsRefusedForPresentMissingMisshapenOrOverlongPaths)
{
    const std::string file = MakeOnDriveC("Report.doc");
    const std::string folder = MakeOnDriveC("Data/");
    ASSERT_TRUE(Send(IOCTL_ADD_ITEM, FormatAddRecord(file, m_password, WriteFile)));
    ASSERT_TRUE(Send(IOCTL_ADD_ITEM, FormatAddRecord("D", m_password, WriteDrive)));

    // 3 + 200 + 1 + 56 = 260 bytes, on a file that exists.
    const std::string longName = "C:\\" + std::string(200, 'x') + "\\" + std::string(56, 'y');
    struct Case {
        const char* why;
        std::string path;
        ItemCategory category;
    };
    // Each case fails for one reason: a duplicate in another letter case, a missing target, a
    // folder or file mismatch or a missing trailing backslash, an unmapped or root-form drive, an
    // empty or relative path, or a length of 260 bytes.
    const std::vector<Case> cases = {
        {"present, other case", "c:\\REPORT.DOC", WriteFile},
        {"present drive, lower case", "d", WriteDrive},
        {"missing file", "C:\\nothing.txt", FullFile},
        {"missing folder", "C:\\nothing\\", WriteFolder},
        {"folder without backslash", "C:\\Data", WriteFolder},
        {"folder added as a file", "C:\\Data", WriteFile},
        {"file added as a folder", file + "\\", FullFolder},
        {"drive outside the map", "E", FullDrive},
        {"drive as a root", "D:\\", FullDrive},
        {"empty path", "", WriteFile},
        {"relative path", "Report.doc", WriteFile},
        {"path over 259 bytes", longName, WriteFile},
    };
    // Creates the 260-byte path on disk, so that case is refused for its length alone and not as a
    // missing file.
    WriteTestFile(m_sandbox.DriveC() / std::string(200, 'x') / std::string(56, 'y'), "x");
    for (const auto& item : cases) {
        SCOPED_TRACE(item.why);
        EXPECT_FALSE(Send(IOCTL_ADD_ITEM, FormatAddRecord(item.path, m_password, item.category)));
    }
    // 259 bytes is the longest path taken.
    const std::string longest = MakeOnDriveC(std::string(200, 'x') + "/" + std::string(55, 'z'));
    ASSERT_EQ(longest.size(), 259u);
    EXPECT_TRUE(Send(IOCTL_ADD_ITEM, FormatAddRecord(longest, m_password, WriteFile)));
    // The same path in another category is another item.
    EXPECT_TRUE(Send(IOCTL_ADD_ITEM, FormatAddRecord(file, m_password, FullFile)));
    // 'C:\Data\' with its trailing backslash is accepted as a folder, unlike 'C:\Data' above.
    EXPECT_TRUE(Send(IOCTL_ADD_ITEM, FormatAddRecord(folder, m_password, WriteFolder)));
}

TEST_F(DaemonCodesTest, RemoveTakesVanishedItemsAndDrivesByTheirLetter)
{
    const std::string file = MakeOnDriveC("gone.txt");
    ASSERT_TRUE(Send(IOCTL_ADD_ITEM, FormatAddRecord(file, m_password, FullFile)));
    ASSERT_TRUE(Send(IOCTL_ADD_ITEM, FormatAddRecord("D", m_password, FullDrive)));
    // A protected file cannot vanish; a paused one can.
    ASSERT_TRUE(Send(IOCTL_SET_ITEM_STATE, FormatStateRecord(file, m_password, FullFile, Paused)));
    // The file can only be deleted because its item was paused first.
    std::filesystem::remove(m_sandbox.DriveC() / "gone.txt");

    // The upper-case path still finds the item added as 'C:\gone.txt', even though the file is
    // gone.
    EXPECT_TRUE(Send(IOCTL_REMOVE_ITEM, FormatRemoveRecord("C:\\GONE.TXT", m_password, FullFile)));
    // The program names a drive shown as D:\ by its letter.
    EXPECT_EQ(FormatRemoveRecord("D:\\", m_password, FullDrive), "D," + m_password + ",5");
    EXPECT_TRUE(Send(IOCTL_REMOVE_ITEM, FormatRemoveRecord("D:\\", m_password, FullDrive)));
    // D was removed just above, so removing it again is refused.
    EXPECT_FALSE(Send(IOCTL_REMOVE_ITEM, FormatRemoveRecord("D", m_password, FullDrive)));
}

TEST_F(DaemonCodesTest, StateRecordsFindItemsInAnyCaseAndDrivesByLetterOrRoot)
{
    const std::string folder = MakeOnDriveC("Docs/");
    const std::string file = MakeOnDriveC("Docs/Letter.txt");
    ASSERT_TRUE(Send(IOCTL_ADD_ITEM, FormatAddRecord(folder, m_password, FullFolder)));
    ASSERT_TRUE(Send(IOCTL_ADD_ITEM, FormatAddRecord(file, m_password, FullFile)));
    ASSERT_TRUE(Send(IOCTL_ADD_ITEM, FormatAddRecord("D", m_password, WriteDrive)));

    // Folder and file paths match in any letter case; a drive matches as 'D', 'D:\' or 'd:\'.
    const std::vector<std::pair<std::string, ItemCategory>> accepted = {
        {"C:\\DOCS\\", FullFolder}, {"c:\\docs\\letter.TXT", FullFile}, {"D", WriteDrive},
        {"D:\\", WriteDrive},       {"d:\\", WriteDrive},
    };
    for (const auto& [path, category] : accepted) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(Send(IOCTL_SET_ITEM_STATE, FormatStateRecord(path, m_password, category, Paused)));
        EXPECT_TRUE(Send(IOCTL_SET_ITEM_STATE, FormatStateRecord(path, m_password, category, Protected)));
    }
    // Refused here: the right path in another category, a folder without its trailing backslash,
    // an unmapped drive, and two hand-built records that end in a bare number after the password
    // instead of what FormatStateRecord writes.
    const std::vector<std::string> refused = {
        FormatStateRecord("C:\\DOCS\\", m_password, WriteFolder, Paused), // not in that category
        FormatStateRecord("C:\\DOCS", m_password, FullFolder, Paused),
        FormatStateRecord("E", m_password, WriteDrive, Paused),
        folder + "," + m_password + ",22",
        folder + "," + m_password + ",2",
    };
    for (const auto& record : refused) {
        SCOPED_TRACE(record);
        EXPECT_FALSE(Send(IOCTL_SET_ITEM_STATE, record));
    }
}

// Whether a new file can be made in a folder (and is removed again).
bool CanCreateIn(const std::filesystem::path& folder)
{
    // The probe is created, closed and deleted, so a success leaves the folder as it was; any
    // failure to open counts as 'cannot create'.
    const auto probe = folder / "probe.tmp";
    const int fd = ::open(probe.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    ::close(fd);
    std::filesystem::remove(probe);
    return true;
}

// The program names a drive's root folder with a doubled backslash, "C:\\";
// it is that folder in add, state and remove records alike. The
// three-character form, which a remove record would cut to the letter, never
// becomes an item.
TEST_F(DaemonCodesTest, ADriveRootFolderIsNamedWithTwoBackslashes)
{
    // In C++ this literal is four characters: C, a colon and two backslashes.
    const std::string root = "C:\\\\";
    for (const ItemCategory category : {WriteFolder, FullFolder}) {
        SCOPED_TRACE(category);
        // The three-character 'C:\', in either letter case, is refused for both folder categories.
        EXPECT_FALSE(Send(IOCTL_ADD_ITEM, FormatAddRecord("C:\\", m_password, category)));
        EXPECT_FALSE(Send(IOCTL_ADD_ITEM, FormatAddRecord("c:\\", m_password, category)));
    }
    // The sandbox's C: root must be writable before protection, or the checks that follow would
    // prove nothing.
    ASSERT_TRUE(CanCreateIn(m_sandbox.DriveC()));

    for (const ItemCategory category : {WriteFolder, FullFolder}) {
        SCOPED_TRACE(category);
        const std::string code = std::to_string(category);
        ASSERT_TRUE(Send(IOCTL_ADD_ITEM, FormatAddRecord(root, m_password, category)));
        EXPECT_FALSE(CanCreateIn(m_sandbox.DriveC())) << "the root folder of C: is protected";
        // A lower-case duplicate in the same category is refused.
        EXPECT_FALSE(Send(IOCTL_ADD_ITEM, FormatAddRecord("c:\\\\", m_password, category))) << "already present";
        // This category's list file holds the root with both backslashes.
        EXPECT_TRUE(SyncedListFiles()[category].Contains(root));

        EXPECT_TRUE(Send(IOCTL_SET_ITEM_STATE, FormatStateRecord(root, m_password, category, Paused)));
        EXPECT_TRUE(CanCreateIn(m_sandbox.DriveC())) << "paused";
        EXPECT_TRUE(Send(IOCTL_SET_ITEM_STATE, FormatStateRecord("c:\\\\", m_password, category, Protected)));
        EXPECT_FALSE(CanCreateIn(m_sandbox.DriveC())) << "protected again";

        // Unlike 'D:\' for a drive, the remove record keeps the root whole: root, password and
        // category number.
        EXPECT_EQ(FormatRemoveRecord(root, m_password, category), root + "," + m_password + "," + code);
        EXPECT_TRUE(Send(IOCTL_REMOVE_ITEM, FormatRemoveRecord(root, m_password, category)));
        EXPECT_TRUE(CanCreateIn(m_sandbox.DriveC())) << "removed";
        EXPECT_FALSE(Send(IOCTL_REMOVE_ITEM, FormatRemoveRecord(root, m_password, category)));
        // The list ends empty, so the next category starts from a clean state.
        EXPECT_TRUE(SyncedListFiles()[category].IsEmpty());
    }
}

TEST_F(DaemonCodesTest, PauseAllTwiceAndThenResumeAllAreAccepted)
{
    ASSERT_TRUE(Send(IOCTL_ADD_ITEM, FormatAddRecord(MakeOnDriveC("a.txt"), m_password, WriteFile)));
    // Repeating pause or resume is accepted each time.
    EXPECT_TRUE(Send(IOCTL_PAUSE_ALL, m_password));
    EXPECT_TRUE(Send(IOCTL_PAUSE_ALL, m_password));
    EXPECT_TRUE(Send(IOCTL_RESUME_ALL, m_password));
    EXPECT_TRUE(Send(IOCTL_RESUME_ALL, m_password));
}

TEST_F(DaemonCodesTest, ChangePasswordNeedsTheCurrentOneAndReplacesIt)
{
    const std::string next = ScramblePassword("next one");
    const auto wrongBuffer = BuildChangePasswordBuffer(m_wrong, next);
    // A result of 0 means refused; a wrong current password leaves the password as it was.
    EXPECT_EQ(m_client.Call(IOCTL_CHANGE_PASSWORD, wrongBuffer, 0).result, 0u);
    const auto buffer = BuildChangePasswordBuffer(m_password, next);
    EXPECT_NE(m_client.Call(IOCTL_CHANGE_PASSWORD, buffer, 0).result, 0u);

    // After the change, the old password fails and the new one passes.
    EXPECT_FALSE(Send(IOCTL_CHECK_PASSWORD, m_password));
    EXPECT_TRUE(Send(IOCTL_CHECK_PASSWORD, next));
    // A buffer without its trailing comma, or without any NUL, is refused.
    const std::string noComma = next + "," + m_password;
    EXPECT_EQ(m_client.Call(IOCTL_CHANGE_PASSWORD, TextWithNul(noComma), 0).result, 0u);
    // 63 bytes of 'a' with no NUL anywhere.
    const std::vector<std::uint8_t> noNul(63, 'a');
    EXPECT_EQ(m_client.Call(IOCTL_CHANGE_PASSWORD, noNul, 0).result, 0u);
    // Neither malformed buffer changed the password.
    EXPECT_TRUE(Send(IOCTL_CHECK_PASSWORD, next));
}

TEST_F(DaemonCodesTest, StartupLinkIsAcceptedWithoutAPasswordAndWeakensNothing)
{
    ASSERT_TRUE(Send(IOCTL_ADD_ITEM, FormatAddRecord(MakeOnDriveC("keep.txt"), m_password, FullFile)));
    // The link path is taken without any password; a single 'x' without a NUL is refused.
    EXPECT_TRUE(Send(IOCTL_SET_STARTUP_LINK, "C:\\home\\ann\\.config\\autostart\\WinOstrel.LNK"));
    EXPECT_EQ(m_client.Call(IOCTL_SET_STARTUP_LINK, std::vector<std::uint8_t>{'x'}, 0).result, 0u);
    // The daemon stays ready and keeps the protected item in its list.
    EXPECT_EQ(State(), kStateReady);
    const ItemLists lists = SyncedListFiles();
    EXPECT_TRUE(lists[FullFile].Contains("C:\\keep.txt"));
}

TEST_F(DaemonCodesTest, StatesFollowExitAndInitList)
{
    EXPECT_EQ(State(), kStateReady);
    EXPECT_NE(m_client.Call(IOCTL_INIT_LIST, {}, 0).result, 0u); // idempotent when ready
    EXPECT_EQ(State(), kStateReady);
    EXPECT_FALSE(Send(IOCTL_EXIT, m_wrong));
    EXPECT_EQ(State(), kStateReady);
    // A right EXIT moves from kStateReady to kStateNeedsList, and a second EXIT keeps it there.
    // INIT_LIST then brings it back and is accepted again while ready.
    EXPECT_TRUE(Send(IOCTL_EXIT, m_password));
    EXPECT_EQ(State(), kStateNeedsList);
    EXPECT_TRUE(Send(IOCTL_EXIT, m_password));
    EXPECT_EQ(State(), kStateNeedsList);
    EXPECT_NE(m_client.Call(IOCTL_INIT_LIST, {}, 0).result, 0u);
    EXPECT_EQ(State(), kStateReady);
    EXPECT_NE(m_client.Call(IOCTL_INIT_LIST, {}, 0).result, 0u);
    EXPECT_EQ(State(), kStateReady);
}

TEST_F(DaemonCodesTest, GetStateAnswersFourBytesWhateverTheOutputLengthSays)
{
    // Every output length, from 0 up to 0xFFFFFFFF, gets the same four bytes back.
    for (const std::uint32_t outputLength : {0u, 1u, 4u, 100u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(outputLength);
        const auto answer = m_client.Call(IOCTL_GET_STATE, {}, outputLength);
        ASSERT_TRUE(answer.delivered);
        EXPECT_EQ(answer.output, (std::vector<std::uint8_t>{2, 0, 0, 0}));
    }
    // Every other code answers without output.
    EXPECT_TRUE(m_client.Call(IOCTL_CHECK_PASSWORD, TextWithNul(m_password), 100).output.empty());
}

TEST_F(DaemonCodesTest, ListFilesHoldExactlyTheItemsAfterAddsAndRemoves)
{
    const std::string folderA = MakeOnDriveC("A/");
    const std::string folderB = MakeOnDriveC("Bee/");
    const std::string file = MakeOnDriveC("A/x.doc");
    std::filesystem::create_directories(m_sandbox.DriveD() / "Music");
    // F: is a second letter for the image of D:, a drive of its own.
    m_sandbox.MapDrive('F', m_sandbox.DriveD());
    // Seven adds over every category; 'd' as a WriteDrive ends up stored as 'D'.
    for (const auto& [path, category] : std::vector<std::pair<std::string, ItemCategory>>{
             {folderA, WriteFolder}, {folderB, WriteFolder}, {file, FullFile}, {"D:\\Music\\", FullFolder},
             {"D", FullDrive}, {"F", FullDrive}, {"d", WriteDrive}}) {
        ASSERT_TRUE(Send(IOCTL_ADD_ITEM, FormatAddRecord(path, m_password, category))) << path;
    }
    // The lower-case remove still finds C:\A\; the file inside it stays as a FullFile item of its
    // own.
    ASSERT_TRUE(Send(IOCTL_REMOVE_ITEM, FormatRemoveRecord("c:\\a\\", m_password, WriteFolder)));
    ASSERT_TRUE(Send(IOCTL_REMOVE_ITEM, FormatRemoveRecord("D", m_password, FullDrive)));

    const ItemLists lists = SyncedListFiles();
    const auto data = m_sandbox.DataFolder();
    using namespace std::string_literals;
    // Each numbered .lok file holds one category. Paths end with a NUL, and drive letters are
    // written bare. After the removes, 1.lok keeps only Bee and 5.lok only F, and 3.lok, whose
    // category got no item, is empty.
    EXPECT_EQ(ReadTestFile(data / "1.lok"), "C:\\Bee\\\0"s);
    EXPECT_EQ(ReadTestFile(data / "2.lok"), "D:\\Music\\\0"s);
    EXPECT_EQ(ReadTestFile(data / "3.lok"), ""s);
    EXPECT_EQ(ReadTestFile(data / "4.lok"), "C:\\A\\x.doc\0"s);
    EXPECT_EQ(ReadTestFile(data / "5.lok"), "F"s);
    EXPECT_EQ(ReadTestFile(data / "6.lok"), "D"s);
    // 8.lok is compared byte for byte.
    EXPECT_EQ(ReadTestFile(data / "8.lok"), "\x08\0\0\0\x0a\0\0\0\0\0\0\0\x0b\0\0\0\x01\0\0\0\x01\0\0\0"s);

    EXPECT_EQ(lists[WriteFolder].Count(), 1u);
    EXPECT_TRUE(lists[FullFile].Contains("C:\\A\\x.doc"));
    EXPECT_TRUE(lists[WriteDrive].Contains("D"));
}

// A typed password whose scrambled form holds commas at positions 1 and 2:
// each typed byte is chosen so that it scrambles to a comma.
std::string TextScramblingToCommas()
{
    // The key for position i is i*(i+1) plus the previous typed byte, cut to a byte, and XOR-ing
    // ',' with it gives the byte to type; for i = 1 the key is 2 + 'p'. SetUp checks that the
    // result really scrambles to ',,'. The tail 'zq!' only lengthens the password.
    std::string text = "p";
    for (std::size_t i = 1; i <= 2; ++i) {
        const auto key = static_cast<unsigned char>(i * (i + 1) + static_cast<unsigned char>(text[i - 1]));
        text.push_back(static_cast<char>(',' ^ key));
    }
    return text + "zq!";
}

class DaemonCommaTest : public DaemonFixture {
protected:
    void SetUp() override
    {
        const std::string text = TextScramblingToCommas();
        // The check runs before the daemon starts, so a mismatch stops the test rather than
        // letting it run with a password that holds no commas.
        ASSERT_EQ(ScramblePassword(text).substr(1, 2), ",,");
        StartWithPassword(text);
    }
};

TEST_F(DaemonCommaTest, PasswordsAndPathsThatBothHoldCommasAreReadRight)
{
    ASSERT_GE(std::count(m_password.begin(), m_password.end(), ','), 2);
    const std::string folder = MakeOnDriveC("a,b/");
    const std::string file = MakeOnDriveC("a,b/c,d,e.txt");
    // Splitting the file record at the comma after 'c' would name this existing file, so the right
    // item being accepted shows the record is read as meant.
    MakeOnDriveC("a,b/c"); // another existing file that one split names
    // The same text up to the last comma, then '?': it splits like the right password but is
    // wrong.
    const std::string wrong = m_password.substr(0, m_password.rfind(',')) + ",?";

    EXPECT_TRUE(Send(IOCTL_CHECK_PASSWORD, m_password));
    EXPECT_FALSE(Send(IOCTL_ADD_ITEM, FormatAddRecord(file, wrong, WriteFile)));
    EXPECT_TRUE(Send(IOCTL_ADD_ITEM, FormatAddRecord(file, m_password, WriteFile)));
    EXPECT_TRUE(Send(IOCTL_ADD_ITEM, FormatAddRecord(folder, m_password, FullFolder)));
    // The state record finds the item by its upper-case path.
    EXPECT_TRUE(Send(IOCTL_SET_ITEM_STATE, FormatStateRecord(ToAsciiUpper(file), m_password, WriteFile, Paused)));
    EXPECT_FALSE(Send(IOCTL_SET_ITEM_STATE, FormatStateRecord(file, wrong, WriteFile, Protected)));

    const ItemLists lists = SyncedListFiles();
    ASSERT_EQ(lists[WriteFile].Count(), 1u);
    // The list keeps the path as it was added, with commas and case intact.
    EXPECT_EQ(lists[WriteFile].At(0).Path(), file);
    EXPECT_EQ(lists[FullFolder].At(0).Path(), folder);

    EXPECT_TRUE(Send(IOCTL_REMOVE_ITEM, FormatRemoveRecord(file, m_password, WriteFile)));
    EXPECT_TRUE(Send(IOCTL_REMOVE_ITEM, FormatRemoveRecord(folder, m_password, FullFolder)));

    // Both forms of a password change may hold commas.
    const std::string next = ScramblePassword(TextScramblingToCommas().substr(0, 4));
    const auto buffer = BuildChangePasswordBuffer(m_password, next + ",x");
    EXPECT_NE(m_client.Call(IOCTL_CHANGE_PASSWORD, buffer, 0).result, 0u);
    EXPECT_TRUE(Send(IOCTL_CHECK_PASSWORD, next + ",x"));
    EXPECT_FALSE(Send(IOCTL_CHECK_PASSWORD, m_password));
}

// After a restart no password was accepted yet in this run: a change whose
// current password holds commas still finds its reading, and a wrong one is
// still refused.
TEST_F(DaemonCommaTest, ColdDaemonChangesAPasswordWhoseScrambledFormHoldsCommas)
{
    const std::string next = ScramblePassword("next");
    // Keeps the password up to its last comma, puts '?' after it and appends the password from its
    // fourth byte on, giving a wrong password that still holds commas.
    const std::string wrong = m_password.substr(0, m_password.rfind(',')) + ",?" + m_password.substr(3);
    // A restart precedes each change, so no password has been accepted in that run.
    Restart();
    EXPECT_EQ(m_client.Call(IOCTL_CHANGE_PASSWORD, BuildChangePasswordBuffer(wrong, next), 0).result, 0u);
    Restart();
    EXPECT_NE(m_client.Call(IOCTL_CHANGE_PASSWORD, BuildChangePasswordBuffer(m_password, next), 0).result, 0u);
    Restart();
    // After one more restart, the changed password still holds and the old one fails.
    EXPECT_TRUE(Send(IOCTL_CHECK_PASSWORD, next));
    EXPECT_FALSE(Send(IOCTL_CHECK_PASSWORD, m_password));
}

} // namespace
