// The enforcement journal in the daemon's store: entries come back in the
// order recorded, forgetting drops exactly the entries named, and no item id
// is given out twice while the journal still names it.
#include "daemon/DatabaseJournal.h"
#include "daemon/ItemDatabase.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

JournalEntry Entry(std::int64_t item, ino_t inode, const std::string& path, unsigned int flags = 0)
{
    return JournalEntry{item, InodeKey{64769, inode}, path, flags};
}

TEST(DatabaseJournalTest, EntriesSurviveAReopenInTheirOrderAndForgettingIsExact)
{
    TempFolder folder;
    const auto file = folder / "store.db";
    const std::vector<JournalEntry> first = {Entry(3, 30, "/a/b/c"), Entry(3, 20, "/a/b", 0x80000)};
    const std::vector<JournalEntry> second = {Entry(4, 30, "/a/b/c"), Entry(3, 10, "/a")};
    {
        ItemDatabase database(file);
        DatabaseJournal journal(database);
        journal.Record(first);
        journal.Record(second);
        journal.RecordRemount(RemountEntry{5, "/mnt/d"});
        const std::vector<JournalEntry> forgotten = {first[0]};
        journal.Forget(forgotten);  // item 3's entry only; item 4 keeps the inode
    }
    ItemDatabase reopened(file);
    EXPECT_EQ(reopened.LoadJournal(), (std::vector<JournalEntry>{first[1], second[0], second[1]}));
    EXPECT_EQ(reopened.LoadRemounts(), (std::vector<RemountEntry>{{5, "/mnt/d"}}));
    reopened.ForgetRemount(5);
    EXPECT_TRUE(reopened.LoadRemounts().empty());
}

TEST(DatabaseJournalTest, NoItemIdIsReusedWhileItsChangesAreRecorded)
{
    TempFolder folder;
    ItemDatabase database(folder / "store.db");
    EXPECT_EQ(database.LargestItemId(), 0);
    const std::int64_t id = database.InsertItem(WriteFile, "C:\\a.txt", Protected);
    database.DeleteItem(id);
    EXPECT_EQ(database.LargestItemId(), id);  // removed, but never given out again
    const std::vector<JournalEntry> orphan = {Entry(id + 7, 1, "/x")};
    database.RecordJournal(orphan);
    EXPECT_EQ(database.LargestItemId(), id + 7);
    database.InsertItem(id + 8, FullFile, "C:\\b.txt", Protected);
    EXPECT_EQ(database.LoadItems().back().id, id + 8);
    EXPECT_EQ(database.LargestItemId(), id + 8);
}

} // namespace
