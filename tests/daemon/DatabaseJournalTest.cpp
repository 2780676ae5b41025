// The enforcement journal in the daemon's store: entries come back in the
// order recorded, forgetting drops exactly the entries named, no item id is
// given out twice while the journal still names it, and a damaged batch
// gives back what came before the damage.
#include "daemon/DatabaseJournal.h"
#include "daemon/ItemDatabase.h"
#include "daemon/JournalBatch.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace {

// Builds an entry on one fixed device, so entries differ only by item, inode, path and flags;
// flags default to zero.
JournalEntry Entry(std::int64_t item, ino_t inode, const std::string& path, unsigned int flags = 0)
{
    return JournalEntry{item, InodeKey{64769, inode}, path, flags};
}

TEST(DatabaseJournalTest, EntriesSurviveAReopenInTheirOrderAndForgettingIsExact)
{
    TempFolder folder;
    const auto file = folder / "store.db";
    // Inode 30 appears under item 3 here and under item 4 in the second batch, so forgetting must
    // match the item as well as the inode and path.
    const std::vector<JournalEntry> first = {Entry(3, 30, "/a/b/c"), Entry(3, 20, "/a/b", 0x80000)};
    // Two items in one call, and a path with a comma, a NUL and bytes above 0x7F.
    const std::vector<JournalEntry> second = {Entry(4, 30, "/a/b/c"), Entry(3, 10, std::string("/a,\0\xE9", 5))};
    {
        ItemDatabase database(file);
        DatabaseJournal journal(database);
        journal.Record(first);
        journal.Record(second);
        // Remounts and roots are stored beside the entries; root 6 is recorded and then forgotten,
        // so only root 3 must come back after reopening.
        journal.RecordRemount(RemountEntry{5, "/mnt/d"});
        journal.RecordRoot(RootEntry{3, "/a", InodeKey{64769, 10}, std::string("\x08\0\0\0\x01", 5)});
        journal.RecordRoot(RootEntry{6, "/e", InodeKey{64769, 60}, "h"});
        journal.ForgetRoot(6);
        const std::vector<JournalEntry> forgotten = {first[0]};
        journal.Forget(forgotten);  // item 3's entry only; item 4 keeps the inode
    }
    ItemDatabase reopened(file);
    // A new ItemDatabase reads from disk; the expected order, first[1] and then the second batch,
    // shows that dropping first[0] keeps the rest of its batch and the order of the batches.
    EXPECT_EQ(reopened.LoadJournal(), (std::vector<JournalEntry>{first[1], second[0], second[1]}));
    EXPECT_EQ(reopened.LoadRemounts(), (std::vector<RemountEntry>{{5, "/mnt/d"}}));
    EXPECT_EQ(reopened.LoadRoots(),
              (std::vector<RootEntry>{{3, "/a", InodeKey{64769, 10}, std::string("\x08\0\0\0\x01", 5)}}));
    // ForgetRemount is called on the reopened store directly, without a DatabaseJournal.
    reopened.ForgetRemount(5);
    EXPECT_TRUE(reopened.LoadRemounts().empty());
}

TEST(DatabaseJournalTest, NoItemIdIsReusedWhileItsChangesAreRecorded)
{
    TempFolder folder;
    ItemDatabase database(folder / "store.db");
    // An empty store reports 0 as its largest id.
    EXPECT_EQ(database.LargestItemId(), 0);
    const std::int64_t id = database.InsertItem(WriteFile, "C:\\a.txt", Protected);
    database.DeleteItem(id);
    EXPECT_EQ(database.LargestItemId(), id);  // removed, but never given out again
    // A journal entry for an id that no item has still raises the largest id, here to id + 7, so a
    // new item cannot take an id the journal still names.
    const std::vector<JournalEntry> orphan = {Entry(id + 7, 1, "/x")};
    database.RecordJournal(orphan);
    EXPECT_EQ(database.LargestItemId(), id + 7);
    // This overload takes the id from the caller; id + 8 is the next free one and becomes the new
    // largest.
    database.InsertItem(id + 8, FullFile, "C:\\b.txt", Protected);
    EXPECT_EQ(database.LoadItems().back().id, id + 8);
    EXPECT_EQ(database.LargestItemId(), id + 8);
}

TEST(DatabaseJournalTest, ForgettingAcrossBatchesKeepsTheRestInOrder)
{
    TempFolder folder;
    ItemDatabase database(folder / "store.db");
    const std::vector<JournalEntry> first = {Entry(1, 1, "/t/a"), Entry(1, 2, "/t/b")};
    const std::vector<JournalEntry> second = {Entry(1, 3, "/t/c"), Entry(1, 4, "/t")};
    database.RecordJournal(first);
    database.RecordJournal(second);
    // The forgotten entries span both batches: the whole second batch and the tail of the first,
    // leaving only first[0].
    const std::vector<JournalEntry> forgotten = {first[1], second[0], second[1]};
    database.ForgetJournal(forgotten);
    EXPECT_EQ(database.LoadJournal(), (std::vector<JournalEntry>{first[0]}));
    // Forgetting first again includes first[1], which is already gone; the journal must still end
    // up empty.
    database.ForgetJournal(first);
    EXPECT_TRUE(database.LoadJournal().empty());
}

TEST(DatabaseJournalTest, StoreWithOneRowPerInodeMovesIntoBatchesOnOpen)
{
    TempFolder folder;
    const auto file = folder / "store.db";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // The older layout has one journal row per inode, ordered by seq; item 2 has two rows and item
    // 5 shares inode 11 with it.
    const char* old = "CREATE TABLE journal (seq INTEGER PRIMARY KEY, item INTEGER NOT NULL, device INTEGER NOT NULL,"
                      " inode INTEGER NOT NULL, path BLOB NOT NULL, flags INTEGER NOT NULL);"
                      "INSERT INTO journal (item, device, inode, path, flags) VALUES"
                      " (2, 64769, 11, CAST('/d/f' AS BLOB), 0), (2, 64769, 10, CAST('/d' AS BLOB), 16),"
                      " (5, 64769, 11, CAST('/d/f' AS BLOB), 0);";
    ASSERT_EQ(sqlite3_exec(db, old, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    // Opening moves the rows into batches and keeps their seq order; with no item rows, the
    // largest id, 5, comes from the journal.
    ItemDatabase database(file);
    EXPECT_EQ(database.LoadJournal(),
              (std::vector<JournalEntry>{Entry(2, 11, "/d/f"), Entry(2, 10, "/d", 16), Entry(5, 11, "/d/f")}));
    EXPECT_EQ(database.LargestItemId(), 5);
}

// A batch damaged in the store is listed with its time, is never rewritten
// or dropped by forgetting its readable entries, and once settled is no
// longer read but still kept.
TEST(DatabaseJournalTest, ADamagedBatchIsListedKeptAsItIsAndSkippedOnceSettled)
{
    TempFolder folder;
    const auto file = folder / "store.db";
    const std::vector<JournalEntry> damagedItem = {Entry(3, 1, "/t/a"), Entry(3, 2, "/t/b"), Entry(3, 3, "/t/c")};
    {
        ItemDatabase database(file);
        database.RecordJournal(damagedItem);
        database.RecordJournal(std::vector<JournalEntry>{Entry(4, 7, "/u/z")});
    }
    // Opens a connection of its own, so the test can change and read the store beneath
    // ItemDatabase; it returns the first column of the first row, or an empty string.
    const auto run = [&](const char* sql) {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        std::string value;
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        if (sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0) != nullptr)
            value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return value;
    };
    // The third entry loses its last bytes.
    run("UPDATE journal_batches SET entries = substr(entries, 1, length(entries) - 2) WHERE item = 3");
    // The sequence number and the hex of the stored bytes, read before and after, so any rewrite
    // of the damaged row shows as a change.
    const char* row = "SELECT seq || ':' || hex(entries) FROM journal_batches WHERE item = 3";
    const std::string damagedRow = run(row);

    ItemDatabase database(file);
    std::vector<DamagedBatch> damaged;
    // Cutting two bytes spoils only the third entry of item 3, so its first two are still
    // returned, followed by item 4's batch.
    EXPECT_EQ(database.LoadJournal(&damaged), (std::vector<JournalEntry>{damagedItem[0], damagedItem[1], Entry(4, 7, "/u/z")}));
    ASSERT_EQ(damaged.size(), 1u);
    EXPECT_EQ(damaged[0].item, 3);
    // readable counts the entries decoded before the damage; recordedAt must be a positive time.
    EXPECT_EQ(damaged[0].readable, 2u);
    EXPECT_GT(damaged[0].recordedAt, 0);

    // Both readable entries of the damaged batch are forgotten, yet its row must stay byte for
    // byte.
    database.ForgetJournal(std::vector<JournalEntry>{damagedItem[0], damagedItem[1]});
    EXPECT_EQ(run(row), damagedRow) << "forgetting leaves a damaged row as it is";
    // Settling takes the row numbers that LoadJournal reported in DamagedBatch::row.
    database.SettleDamagedBatches(std::vector<std::int64_t>{damaged[0].row});
    damaged.clear();
    // Once settled, the row is neither decoded nor reported as damaged, yet it stays in the table.
    EXPECT_EQ(database.LoadJournal(&damaged), (std::vector<JournalEntry>{Entry(4, 7, "/u/z")}));
    EXPECT_TRUE(damaged.empty());
    EXPECT_EQ(run(row), damagedRow) << "a settled row is kept";
}

TEST(JournalBatchTest, DamagedValueGivesTheEntriesBeforeTheDamage)
{
    const std::vector<JournalEntry> entries = {Entry(9, 1, "/x/one"), Entry(9, 2, "/x/two", 0x10)};
    const std::string bytes = EncodeJournalBatch(entries);
    // The test counts an encoded entry as 24 fixed bytes plus its path, with nothing before the
    // first entry; for "/x/one" that is 30 bytes.
    const std::size_t firstSize = 24 + entries[0].path.size();
    struct Case {
        std::size_t keep;
        std::size_t expected;
    };
    // Traced: 30 bytes give one entry and 29 give none; 53 (30 + 23) is one byte short of the
    // second entry's fixed part and still gives one, as does all but the last byte, so a partial
    // entry is dropped whole.
    for (const Case& c : {Case{bytes.size(), 2}, Case{bytes.size() - 1, 1}, Case{firstSize + 23, 1},
                          Case{firstSize, 1}, Case{firstSize - 1, 0}, Case{3, 0}, Case{0, 0}}) {
        // Each prefix is decoded with the entries' item, 9, passed beside the bytes.
        const auto decoded = DecodeJournalBatch(9, std::string_view(bytes).substr(0, c.keep));
        EXPECT_EQ(decoded, std::vector<JournalEntry>(entries.begin(), entries.begin() + static_cast<long>(c.expected)))
            << "kept " << c.keep << " bytes";
    }
}

} // namespace
