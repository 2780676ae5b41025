// What survives the daemon: kill -9 at any moment leaves every tree either
// protected with its item present or untouched with its item absent, a
// restart reconciles the journal with the items, and a long enforcement
// holds up no other client.
#include "EnforcedDaemonFixture.h"
#include "support/RootSuite.h"
#include "OpenHold.h"

#include "protocol/ItemRecords.h"
#include "protocol/PasswordTransform.h"
#include "store/ItemListLoader.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <future>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kBigTreeFiles = 20000;

class DaemonRecoveryTest : public EnforcedDaemonTest {
protected:
    void Restart()
    {
        m_client.Close();
        m_sandbox.Kill();
        ASSERT_NO_THROW(m_sandbox.Start());
        ASSERT_TRUE(m_client.Connect(m_sandbox.SocketPath()));
    }

    // Runs SQL on the daemon's store while the daemon is down.
    void EditStore(const char* sql)
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((m_sandbox.DataFolder() / "private/ostreld.db").c_str(), &db), SQLITE_OK);
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
    }

    // The first column of the first row an SQL query gives on the store of
    // the stopped daemon, as text.
    std::string QueryStore(const char* sql)
    {
        sqlite3* db = nullptr;
        std::string value;
        EXPECT_EQ(sqlite3_open((m_sandbox.DataFolder() / "private/ostreld.db").c_str(), &db), SQLITE_OK);
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        if (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0) != nullptr)
            value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return value;
    }

    ItemLists Lists()
    {
        EXPECT_TRUE(InitList());
        ItemLists lists;
        LoadItemLists(m_sandbox.DataFolder(), lists);
        return lists;
    }

    // A folder of many empty files; gives the name the walk meets at
    // `position` (the order readdir gives, which the daemon's walk follows).
    std::string MakeBigTree(const std::string& name, int files, int position)
    {
        const fs::path folder = OnDriveC(name);
        fs::create_directories(folder);
        for (int i = 0; i < files; ++i)
            WriteTestFile(folder / ("f" + std::to_string(i)), "");
        int index = 0;
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (index++ == position)
                return entry.path().filename().string();
        }
        return {};
    }
};

TEST_F(DaemonRecoveryTest, RestartLiftsWhatNoItemAsksForAndEnforcesTheRestAgain)
{
    const std::string kept = MakeOnDriveC("kept.txt");
    MakeOnDriveC("paused/inner.txt");
    const std::string gone = MakeOnDriveC("gone.txt");
    ASSERT_TRUE(Add(kept, FullFile));
    ASSERT_TRUE(Add("C:\\paused\\", WriteFolder));
    ASSERT_TRUE(Add(gone, WriteFile));
    m_client.Close();
    m_sandbox.Kill();
    EXPECT_EQ(InChild([&] { return ChildOp::Read(OnDriveC("kept.txt")); }), 0) << "the marks die with the daemon";
    EXPECT_TRUE(IsImmutable(OnDriveC("gone.txt")));

    // Changes the daemon did not see: one item paused, one removed.
    EditStore("UPDATE items SET state = 1 WHERE path = 'C:\\paused\\';"
              "DELETE FROM items WHERE path = 'C:\\gone.txt';");
    ASSERT_NO_THROW(m_sandbox.Start());
    ASSERT_TRUE(m_client.Connect(m_sandbox.SocketPath()));

    EXPECT_EQ(InChild([&] { return ChildOp::Read(OnDriveC("kept.txt")); }), EPERM);
    EXPECT_EQ(InChild([&] { return ChildOp::Create(OnDriveC("paused/new.txt")); }), 0);
    EXPECT_EQ(InChild([&] { return ChildOp::Append(OnDriveC("gone.txt")); }), 0);
    EXPECT_EQ(ImmutablePaths(m_sandbox.DriveC()), (std::vector<std::string>{OnDriveC("kept.txt").string()}));
}

// The journal batches of two items are damaged while the daemon is down; one
// item is removed after the restart, the other was removed from the store
// while the daemon was down, so the restart lifts it. Either way every file
// the daemon made immutable is mutable again, a file that was immutable
// before stays so, the damage is logged and the damaged rows are kept.
TEST_F(DaemonRecoveryTest, ADamagedJournalBatchIsLoggedKeptAndItsTreeLiftedByItsRoot)
{
    const std::vector<std::string> folders = {"removed", "dropped"};
    for (const std::string& folder : folders) {
        for (int i = 0; i < 12; ++i)
            MakeOnDriveC(folder + "/file" + std::to_string(i) + ".txt");
        MakeOnDriveC(folder + "/sub/deeper/inner.txt");
        MakeOnDriveC(folder + "/before.txt");
        ASSERT_EQ(SetImmutable(OnDriveC(folder + "/before.txt"), true), 0);
        ASSERT_TRUE(Add("C:\\" + folder + "\\", WriteFolder));
    }
    m_client.Close();
    m_sandbox.Kill();

    // Each batch loses its second half; the item of one is gone from the store.
    EditStore("UPDATE journal_batches SET entries = substr(entries, 1, length(entries) / 2);"
              "DELETE FROM items WHERE path = 'C:\\dropped\\';");
    const char* damagedRows = "SELECT group_concat(seq || ':' || hex(entries), ',') FROM journal_batches ORDER BY seq";
    const std::string damaged = QueryStore(damagedRows);
    ASSERT_FALSE(damaged.empty());
    ASSERT_NO_THROW(m_sandbox.Start());
    ASSERT_TRUE(m_client.Connect(m_sandbox.SocketPath()));
    ASSERT_TRUE(Remove("C:\\removed\\", WriteFolder));

    std::vector<std::string> immutable = ImmutablePaths(m_sandbox.DriveC());
    std::sort(immutable.begin(), immutable.end());
    EXPECT_EQ(immutable,
              (std::vector<std::string>{OnDriveC("dropped/before.txt").string(), OnDriveC("removed/before.txt").string()}));
    EXPECT_NE(m_sandbox.LogText().find("JOURNAL DAMAGED"), std::string::npos) << m_sandbox.LogText();
    m_client.Close();
    m_sandbox.Kill();
    EXPECT_EQ(QueryStore(damagedRows), damaged) << "the damaged rows are kept as they were";
    EXPECT_EQ(QueryStore("SELECT count(*) FROM journal_batches WHERE damage_settled = 0"), "0");
}

TEST_F(DaemonRecoveryTest, ItemWhoseFolderAboveWasRenamedWhileDownIsStillLiftedWhole)
{
    MakeOnDriveC("parent/item/a.txt");
    MakeOnDriveC("parent/item/sub/b.txt");
    ASSERT_TRUE(Add("C:\\parent\\item\\", WriteFolder));
    m_client.Close();
    m_sandbox.Kill();
    ASSERT_EQ(InChild([&] { return ChildOp::Rename(OnDriveC("parent"), OnDriveC("moved")); }), 0);
    ASSERT_NO_THROW(m_sandbox.Start());
    ASSERT_TRUE(m_client.Connect(m_sandbox.SocketPath()));
    EXPECT_EQ(InChild([&] { return ChildOp::Append(OnDriveC("moved/item/sub/b.txt")); }), EPERM)
        << "the moved tree keeps the protection of the last run";

    ASSERT_TRUE(Remove("C:\\parent\\item\\", WriteFolder));
    EXPECT_TRUE(ImmutablePaths(m_sandbox.DriveC()).empty());
    EXPECT_EQ(InChild([&] { return ChildOp::Append(OnDriveC("moved/item/sub/b.txt")); }), 0);
}

TEST_F(DaemonRecoveryTest, AReadOnlyRemountOfAKilledDaemonIsUndoneWhenItsItemGoes)
{
    if (!m_sandbox.DriveDIsMounted())
        OSTREL_SKIP_WITHOUT("drive D: could not be an ext4 image (loop devices or mkfs.ext4 missing)");
    const auto create = [&](const char* name) { return InChild([&] { return ChildOp::Create(m_sandbox.DriveD() / name); }); };
    ASSERT_TRUE(Add("D", WriteDrive));
    Restart();
    EXPECT_EQ(create("a.txt"), EROFS) << "the drive stays read-only across a kill and a restart";
    ASSERT_TRUE(Remove("D", WriteDrive));
    EXPECT_EQ(create("b.txt"), 0) << "the restarted daemon undoes the remount of the last run";

    ASSERT_TRUE(Add("D", WriteDrive));
    m_client.Close();
    m_sandbox.Kill();
    EditStore("DELETE FROM items WHERE path = 'D';");
    ASSERT_NO_THROW(m_sandbox.Start());
    EXPECT_EQ(create("c.txt"), 0) << "a remount whose item is gone is undone at start";
}

TEST_F(DaemonRecoveryTest, KillDuringABigTreeLeavesItUntouchedAndAfterTheAnswerProtected)
{
    const std::string held = MakeBigTree("Big", kBigTreeFiles, kBigTreeFiles * 3 / 4);
    ASSERT_FALSE(held.empty());
    {
        // The daemon is stopped three quarters into its walk, and killed.
        OpenHold hold(OnDriveC("Big") / held);
        ASSERT_TRUE(hold.Ready()) << "fanotify permission events are not available";
        auto adding = std::async(std::launch::async, [&] {
            DeviceClient client;
            client.Connect(m_sandbox.SocketPath());
            return client.SendText(IOCTL_ADD_ITEM, FormatAddRecord("C:\\Big\\", m_password, FullFolder));
        });
        ASSERT_TRUE(hold.WaitForOpen(60s));
        const std::size_t halfway = ImmutablePaths(OnDriveC("Big")).size();
        EXPECT_GT(halfway, 0u) << "the kill must come in the middle of the protection";
        EXPECT_LT(halfway, static_cast<std::size_t>(kBigTreeFiles));
        m_sandbox.Kill();
        hold.Release();
        EXPECT_FALSE(adding.get());
    }
    Restart();
    EXPECT_FALSE(Lists()[FullFolder].Contains("C:\\Big\\"));
    EXPECT_TRUE(ImmutablePaths(OnDriveC("Big")).empty());

    // Once the add is answered, a kill keeps the whole tree protected.
    ASSERT_TRUE(Add("C:\\Big\\", FullFolder));
    Restart();
    EXPECT_TRUE(Lists()[FullFolder].Contains("C:\\Big\\"));
    // The folder is fully protected now, so it is not listed: each name is asked.
    std::size_t protectedFiles = 0;
    for (int i = 0; i < kBigTreeFiles; ++i)
        protectedFiles += CarriesImmutable(OnDriveC("Big") / ("f" + std::to_string(i))) ? 1 : 0;
    EXPECT_EQ(protectedFiles, static_cast<std::size_t>(kBigTreeFiles));
    EXPECT_TRUE(CarriesImmutable(OnDriveC("Big")));
    EXPECT_EQ(InChild([&] { return ChildOp::Read(OnDriveC("Big") / held); }), EPERM);
}

TEST_F(DaemonRecoveryTest, OtherClientsAreAnsweredWhileABigTreeIsBeingProtected)
{
    const std::string present = MakeOnDriveC("present.txt");
    ASSERT_TRUE(Add(present, WriteFile));
    const std::string held = MakeBigTree("Tree", 2000, 1000);
    OpenHold hold(OnDriveC("Tree") / held);
    ASSERT_TRUE(hold.Ready()) << "fanotify permission events are not available";
    auto adding = std::async(std::launch::async, [&] {
        DeviceClient client;
        client.Connect(m_sandbox.SocketPath());
        return client.SendText(IOCTL_ADD_ITEM, FormatAddRecord("C:\\Tree\\", m_password, FullFolder));
    });
    ASSERT_TRUE(hold.WaitForOpen(60s));

    // The enforcement waits on the hold; another client is served meanwhile.
    DeviceClient other;
    ASSERT_TRUE(other.Connect(m_sandbox.SocketPath()));
    EXPECT_EQ(State(other), kStateReady);
    EXPECT_TRUE(other.SendText(IOCTL_CHECK_PASSWORD, m_password));
    EXPECT_FALSE(other.SendText(IOCTL_CHECK_PASSWORD, ScramblePassword("wrong")));
    EXPECT_FALSE(other.SendText(IOCTL_ADD_ITEM, FormatAddRecord(present, m_password, WriteFile))) << "already present";
    EXPECT_FALSE(other.SendText(IOCTL_ADD_ITEM, FormatAddRecord("C:\\none.txt", m_password, WriteFile))) << "missing";
    EXPECT_EQ(adding.wait_for(0s), std::future_status::timeout) << "the add was still held";

    hold.Release();
    EXPECT_TRUE(adding.get());
    EXPECT_EQ(InChild([&] { return ChildOp::Read(OnDriveC("Tree") / held); }), EPERM);
}

} // namespace
