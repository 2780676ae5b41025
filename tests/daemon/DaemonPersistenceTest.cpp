// What survives a restart of ostreld, including kill -9.
#include "DaemonFixture.h"

#include "protocol/ItemRecords.h"
#include "store/ItemListLoader.h"

#include <sqlite3.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using DaemonPersistenceTest = DaemonFixture;

// The stored state of an item, read from the daemon's store (its states are
// not in the list files).
int StoredState(const std::filesystem::path& database, const std::string& path)
{
    sqlite3* db = nullptr;
    // Stays -1 when the database cannot be opened, the statement fails or no row has this path, so
    // a missing item differs from the stored states 0 and 1 checked below.
    int state = -1;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT state FROM items WHERE path = ?1", -1, &statement, nullptr) == SQLITE_OK) {
            // SQLITE_TRANSIENT makes SQLite take its own copy of the path for the statement.
            sqlite3_bind_text(statement, 1, path.c_str(), -1, SQLITE_TRANSIENT);
            // Only the first matching row is read.
            if (sqlite3_step(statement) == SQLITE_ROW)
                state = sqlite3_column_int(statement, 0);
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return state;
}

// Every list file holds exactly the bytes its count in 8.lok says.
void ExpectListFilesConsistent(const std::filesystem::path& data)
{
    const std::string sizes = ReadTestFile(data / "8.lok");
    // 8.lok must be exactly six 32-bit counts, 4 bytes for each of list files 1 to 6.
    ASSERT_EQ(sizes.size(), 24u);
    for (int n = 1; n <= 6; ++n) {
        std::uint32_t count = 0;
        // Builds the count from the highest byte down, so the first byte of each group is the
        // lowest. For example, bytes 10 1 0 0 give 10 + 256 = 266.
        for (int b = 3; b >= 0; --b)
            count = (count << 8) | static_cast<unsigned char>(sizes[static_cast<std::size_t>((n - 1) * 4 + b)]);
        // Each count must equal the size in bytes of its list file.
        EXPECT_EQ(std::filesystem::file_size(data / (std::to_string(n) + ".lok")), count) << n;
    }
}

TEST_F(DaemonPersistenceTest, KillDuringABurstOfAddsKeepsEveryAcknowledgedItem)
{
    constexpr int kFiles = 400;
    std::vector<std::string> files;
    for (int i = 0; i < kFiles; ++i)
        files.push_back(MakeOnDriveC("burst/f" + std::to_string(i) + ".txt"));

    // Counts adds the daemon acknowledged. The main thread reads it to decide when to kill.
    std::atomic<int> acknowledged{0};
    std::thread burst([&] {
        DeviceClient client;
        if (!client.Connect(m_sandbox.SocketPath()))
            return;
        for (const auto& file : files) {
            if (!client.SendText(IOCTL_ADD_ITEM, FormatAddRecord(file, m_password, WriteFile)))
                return;
            ++acknowledged;
        }
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Waits until at least 50 adds are acknowledged, or at most 30 seconds, so the kill lands in
    // the middle of the burst.
    while (acknowledged.load() < 50 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    m_sandbox.Kill();
    // The burst thread ends when a send fails or all 400 adds are done; join waits for either.
    burst.join();
    const int acked = acknowledged.load();
    // If all 400 were acknowledged before the kill, the kill proved nothing, so the test stops
    // here.
    ASSERT_LT(acked, kFiles) << "the burst ended before the kill";

    Restart();
    ExpectListFilesConsistent(m_sandbox.DataFolder());
    ItemLists lists;
    LoadItemLists(m_sandbox.DataFolder(), lists);
    // Every acknowledged add must be on disk after the restart.
    ASSERT_GE(lists[WriteFile].Count(), static_cast<std::size_t>(acked));
    // Only the one request in flight may have landed without its answer.
    EXPECT_LE(lists[WriteFile].Count(), static_cast<std::size_t>(acked) + 1);
    // The acknowledged items must appear in the list in the order they were sent.
    for (int i = 0; i < acked; ++i)
        EXPECT_EQ(lists[WriteFile].At(static_cast<std::size_t>(i)).Path(), files[static_cast<std::size_t>(i)]);
    // The restarted daemon goes on adding where the burst stopped.
    EXPECT_TRUE(Send(IOCTL_ADD_ITEM, FormatAddRecord(files.back(), m_password, WriteFile)));
}

TEST_F(DaemonPersistenceTest, ItemsStatesAndThePasswordSurviveARestart)
{
    const std::string paused = MakeOnDriveC("paused.txt");
    const std::string kept = MakeOnDriveC("kept/");
    ASSERT_TRUE(Send(IOCTL_ADD_ITEM, FormatAddRecord(paused, m_password, FullFile)));
    ASSERT_TRUE(Send(IOCTL_ADD_ITEM, FormatAddRecord(kept, m_password, WriteFolder)));
    // Only one item is paused, giving one stored 1 and one stored 0 to check after the restart.
    ASSERT_TRUE(Send(IOCTL_SET_ITEM_STATE, FormatStateRecord(paused, m_password, FullFile, Paused)));
    const std::string next = ScramblePassword("after restart");
    // The new password is scrambled like the ones clients send. An output size of 0 asks for only
    // the result, which must be non-zero.
    ASSERT_NE(m_client.Call(IOCTL_CHANGE_PASSWORD, BuildChangePasswordBuffer(m_password, next), 0).result, 0u);
    // Snapshot of the two list files holding these items, so the restart can be shown to leave
    // them byte for byte the same.
    const std::string listsBefore = ReadTestFile(m_sandbox.DataFolder() / "4.lok") + ReadTestFile(m_sandbox.DataFolder() / "1.lok");

    Restart();
    const auto database = m_sandbox.DataFolder() / "private/ostreld.db";
    // The store keeps 1 for the paused item and 0 for the protected one.
    EXPECT_EQ(StoredState(database, paused), 1);
    EXPECT_EQ(StoredState(database, kept), 0);
    EXPECT_EQ(ReadTestFile(m_sandbox.DataFolder() / "4.lok") + ReadTestFile(m_sandbox.DataFolder() / "1.lok"), listsBefore);
    // The old password must stop working, and the changed one must have been stored.
    EXPECT_FALSE(Send(IOCTL_CHECK_PASSWORD, m_password));
    EXPECT_TRUE(Send(IOCTL_CHECK_PASSWORD, next));
    // An accepted exit does not outlive the daemon: it starts protecting.
    ASSERT_TRUE(Send(IOCTL_EXIT, next));
    Restart();
    // After the accepted exit and a restart the daemon is ready again, and resuming all items sets
    // the paused one back to 0 in the store.
    EXPECT_EQ(State(), kStateReady);
    EXPECT_TRUE(Send(IOCTL_RESUME_ALL, next));
    EXPECT_EQ(StoredState(database, paused), 0);
}

TEST_F(DaemonPersistenceTest, ListFilesFollowChangesUnaskedAndAreCompleteAfterAStop)
{
    using namespace std::string_literals;
    ASSERT_TRUE(Send(IOCTL_ADD_ITEM, FormatAddRecord(MakeOnDriveC("u.txt"), m_password, FullFile)));
    const auto listFile = m_sandbox.DataFolder() / "4.lok";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Polls for up to 20 seconds, since the list file is rewritten after the add without any
    // request for it. Each entry ends in a NUL, which the s literal keeps inside the string.
    while (ReadTestFile(listFile) != "C:\\u.txt\0"s && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(ReadTestFile(listFile), "C:\\u.txt\0"s);

    ASSERT_TRUE(Send(IOCTL_ADD_ITEM, FormatAddRecord(MakeOnDriveC("v.txt"), m_password, FullFile)));
    // Stopping must write out the second add, so afterwards the file holds both entries in the
    // order they were added.
    ASSERT_EQ(m_sandbox.Stop(), 0);
    EXPECT_EQ(ReadTestFile(listFile), "C:\\u.txt\0C:\\v.txt\0"s);
    ExpectListFilesConsistent(m_sandbox.DataFolder());
}

TEST_F(DaemonPersistenceTest, RestartRebuildsListFilesThatWereDamaged)
{
    ASSERT_TRUE(Send(IOCTL_ADD_ITEM, FormatAddRecord(MakeOnDriveC("r.txt"), m_password, WriteFile)));
    // Damages the WriteFile list and removes the counts file, so the restart can only rebuild both
    // from the store.
    WriteTestFile(m_sandbox.DataFolder() / "3.lok", "garbage");
    std::filesystem::remove(m_sandbox.DataFolder() / "8.lok");
    Restart();
    using namespace std::string_literals;
    // The rebuilt list holds exactly the one stored item.
    EXPECT_EQ(ReadTestFile(m_sandbox.DataFolder() / "3.lok"), "C:\\r.txt\0"s);
    ExpectListFilesConsistent(m_sandbox.DataFolder());
}

} // namespace
