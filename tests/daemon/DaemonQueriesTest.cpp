// The daemon's own read-only queries: item states, a held folder's entries
// and the denial record.
#include "DaemonFixture.h"

#include "daemon/FailureThrottle.h"

#include "protocol/QueryAnswers.h"
#include "protocol/ItemRecords.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

// Query helpers over the fixture's client. Both ask for up to kMaxQueryAnswerOutput bytes of
// answer.
class DaemonQueriesTest : public DaemonFixture {
protected:
    DeviceClient::Answer QueryStates(const std::string& password)
    {
        // The password is sent alone, ending in its NUL.
        return m_client.Call(IOCTL_GET_ITEM_STATES, TextWithNul(password), kMaxQueryAnswerOutput);
    }

    DeviceClient::Answer QueryFolder(const std::string& folder, const std::string& password)
    {
        return m_client.Call(IOCTL_GET_FOLDER_ENTRIES, EncodeFolderQuery(folder, password), kMaxQueryAnswerOutput);
    }

    // Returns the folder's entry names sorted, each folder marked by a trailing slash, so tests
    // compare one plain vector. A refused or undecodable answer records a failure and gives an
    // empty vector.
    std::vector<std::string> EntryNames(const std::string& folder)
    {
        const auto answer = QueryFolder(folder, m_password);
        EXPECT_NE(answer.result, 0u) << folder;
        const auto entries = DecodeFolderEntries(answer.output);
        EXPECT_TRUE(entries.has_value());
        std::vector<std::string> names;
        for (const auto& entry : entries.value_or(std::vector<FolderEntry>{}))
            names.push_back(entry.name + (entry.isFolder ? "/" : ""));
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(DaemonQueriesTest, ItemStatesAnswerEveryItemWithItsStateOnlyForTheRightPassword)
{
    const std::string folder = MakeOnDriveC("Data/");
    const std::string file = MakeOnDriveC("Report.doc");
    ASSERT_TRUE(Send(IOCTL_ADD_ITEM, FormatAddRecord(folder, m_password, WriteFolder)));
    ASSERT_TRUE(Send(IOCTL_ADD_ITEM, FormatAddRecord(file, m_password, FullFile)));
    // One item is paused, so both states show up in the answer.
    ASSERT_TRUE(Send(IOCTL_SET_ITEM_STATE, FormatStateRecord(file, m_password, FullFile, Paused)));

    // A wrong password must give result 0 and no bytes at all, not even a count.
    const auto refused = QueryStates(m_wrong);
    EXPECT_EQ(refused.result, 0u);
    EXPECT_TRUE(refused.output.empty());

    const auto answer = QueryStates(m_password);
    ASSERT_NE(answer.result, 0u);
    const auto states = DecodeItemStates(answer.output);
    ASSERT_TRUE(states.has_value());
    // Exactly the two items must come back, the folder first, each with its category, path and
    // state.
    ASSERT_EQ(states->size(), 2u);
    EXPECT_EQ((*states)[0].category, WriteFolder);
    EXPECT_EQ((*states)[0].path, folder);
    EXPECT_EQ((*states)[0].state, Protected);
    EXPECT_EQ((*states)[1].category, FullFile);
    EXPECT_EQ((*states)[1].path, file);
    EXPECT_EQ((*states)[1].state, Paused);
}

TEST_F(DaemonQueriesTest, FolderEntriesListAFullProtectedFolderAndItsSubfolders)
{
    const std::string folder = MakeOnDriveC("Vault/");
    // These are created inside the folder before it is added, and the answer must list what is on
    // disk.
    MakeOnDriveC("Vault/a.txt");
    MakeOnDriveC("Vault/Sub/");
    MakeOnDriveC("Vault/Sub/b.txt");
    ASSERT_TRUE(Send(IOCTL_ADD_ITEM, FormatAddRecord(folder, m_password, FullFolder)));

    // In byte order the upper-case S of Sub sorts before the lower-case a.
    EXPECT_EQ(EntryNames(folder), (std::vector<std::string>{"Sub/", "a.txt"}));
    // Subfolders of a held folder can be listed as well, with the query path written using
    // backslashes.
    EXPECT_EQ(EntryNames(folder + "Sub\\"), (std::vector<std::string>{"b.txt"}));
    // Case is not significant in the item part of the path.
    EXPECT_EQ(EntryNames("C:\\VAULT\\Sub\\"), (std::vector<std::string>{"b.txt"}));

    // The raw entries also carry a size, a folder flag and a last write time.
    const auto entries = DecodeFolderEntries(QueryFolder(folder + "Sub\\", m_password).output);
    ASSERT_TRUE(entries && entries->size() == 1);
    EXPECT_EQ((*entries)[0].size, 7u); // "content"
    EXPECT_FALSE((*entries)[0].isFolder);
    // The test only requires a positive last write time, not a particular one.
    EXPECT_GT((*entries)[0].lastWrite, 0);
}

TEST_F(DaemonQueriesTest, FolderEntriesAreRefusedOutsideHeldItemsAndSayNothingWithoutThePassword)
{
    const std::string folder = MakeOnDriveC("Vault/");
    MakeOnDriveC("Outside/");
    MakeOnDriveC("Outside/secret.txt");
    // A link inside Vault that points at Outside, to check that a query cannot follow it out of
    // the item.
    std::filesystem::create_directory_symlink(m_sandbox.DriveC() / "Outside", m_sandbox.DriveC() / "Vault/link");
    ASSERT_TRUE(Send(IOCTL_ADD_ITEM, FormatAddRecord(folder, m_password, FullFolder)));

    struct Case {
        const char* why;
        std::string folder;
        std::string password;
    };
    // Every case must get the same answer: delivered, result 0 and no output. So with a wrong
    // password the answer does not reveal whether a folder exists, and even the right password
    // gets nothing outside the item.
    const std::vector<Case> cases = {
        {"wrong password on a held folder", folder, m_wrong},
        {"wrong password on a folder that does not exist", "C:\\Nowhere\\", m_wrong},
        {"a folder in no item", "C:\\Outside\\", m_password},
        {"a link inside the item leading out of it", folder + "link\\", m_password},
        {"a parent step", folder + "..\\Outside\\", m_password},
        {"a file path", "C:\\Vault", m_password},
        {"a missing folder inside the item", folder + "Missing\\", m_password},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.why);
        const auto answer = QueryFolder(test.folder, test.password);
        // Delivered shows the daemon answered rather than dropping the connection.
        EXPECT_TRUE(answer.delivered);
        EXPECT_EQ(answer.result, 0u);
        EXPECT_TRUE(answer.output.empty());
    }
}

} // namespace

namespace {

// The denial record: empty on a fresh daemon, refused to a wrong password,
// and its wrong answers are slowed down like those of every password check.
TEST_F(DaemonQueriesTest, DenialRecordAnswersOnlyTheRightPasswordAndWrongOnesAreThrottled)
{
    // On a fresh daemon, the right password must get a decodable record with nothing stored and no
    // entries.
    const auto empty = m_client.Call(IOCTL_GET_DENIALS, TextWithNul(m_password), kMaxQueryAnswerOutput);
    ASSERT_NE(empty.result, 0u);
    const auto decoded = DecodeDenials(empty.output);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->stored, 0u);
    EXPECT_TRUE(decoded->entries.empty());

    // The first kFreeFailures wrong passwords are refused with no delay being measured.
    for (unsigned i = 0; i < FailureThrottle::kFreeFailures; ++i) {
        const auto refused = m_client.Call(IOCTL_GET_DENIALS, TextWithNul(m_wrong), kMaxQueryAnswerOutput);
        EXPECT_EQ(refused.result, 0u);
        EXPECT_TRUE(refused.output.empty());
    }
    // The two failures after the free ones must together take at least kFirstDelay.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(m_client.Call(IOCTL_GET_DENIALS, TextWithNul(m_wrong), kMaxQueryAnswerOutput).result, 0u);
    EXPECT_EQ(m_client.Call(IOCTL_GET_DENIALS, TextWithNul(m_wrong), kMaxQueryAnswerOutput).result, 0u);
    EXPECT_GE(std::chrono::steady_clock::now() - start, FailureThrottle::kFirstDelay);
}

} // namespace
