/*
 * Tests LoadItemLists, which fills the item lists from a folder: 8.lok carries one little-endian
 * 32-bit count per list file 1.lok to 6.lok, and each list file is read only up to its count.
 * Folder and file lists hold NUL-ended records, while drive lists hold one byte per letter. The
 * cases cover records cut at the count or at 599 bytes, negative, huge and missing counts, missing
 * list files, and a folder named relative to the working directory.
 */
#include "platform/WorkingPaths.h"
#include "store/ItemListLoader.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Low byte first: Counts({12}) is 0C 00 00 00, and -5 goes through the unsigned cast as FB FF FF
// FF.
std::string Counts(std::initializer_list<std::int32_t> counts)
{
    std::string bytes;
    for (std::int32_t count : counts)
        for (int shift = 0; shift < 32; shift += 8)
            bytes += static_cast<char>((static_cast<std::uint32_t>(count) >> shift) & 0xFF);
    return bytes;
}

std::vector<std::string> Paths(const ItemList& list)
{
    std::vector<std::string> paths;
    for (const auto& item : list)
        paths.emplace_back(item.Path());
    return paths;
}

using namespace std::string_literals;

class ItemListLoaderTest : public ::testing::Test {
protected:
    // Each call starts from empty lists, while files written earlier in the same test stay in the
    // folder.
    ItemLists Load()
    {
        ItemLists lists;
        LoadItemLists(m_folder.Path(), lists);
        return lists;
    }
    void Write(const char* name, std::string_view bytes) { WriteBytes(m_folder / name, bytes); }

    TempFolder m_folder;
};

TEST_F(ItemListLoaderTest, ReadsFoldersAndDrivesUpToTheirCounts)
{
    // Count 12 covers both 6-byte folder records exactly, and count 2 over DEF stops before F.
    Write("8.lok", Counts({12, 0, 0, 0, 2, 0}));
    Write("1.lok", "C:\\A\\\0C:\\B\\\0"s);
    Write("5.lok", "DEF");
    const ItemLists lists = Load();
    EXPECT_EQ(Paths(lists[WriteFolder]), (std::vector<std::string>{"C:\\A\\", "C:\\B\\"}));
    EXPECT_EQ(Paths(lists[FullDrive]), (std::vector<std::string>{"D", "E"}));
    for (ItemCategory empty : {FullFolder, WriteFile, FullFile, WriteDrive})
        EXPECT_TRUE(lists[empty].IsEmpty()) << empty;
}

TEST_F(ItemListLoaderTest, RecordStillOpenAtTheCountIsTakenAsRead)
{
    Write("8.lok", Counts({10, 0, 0, 0, 0, 0}));
    Write("1.lok", "C:\\A\\\0C:\\B\\\0"s);
    // Count 10 ends after C:\B, before its backslash and NUL, and that unfinished record is still
    // kept.
    EXPECT_EQ(Paths(Load()[WriteFolder]), (std::vector<std::string>{"C:\\A\\", "C:\\B"}));
}

TEST_F(ItemListLoaderTest, RecordFormEdgeCases)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::int32_t count;
        std::vector<std::string> paths;
    };
    const std::string long600(600, 'x');
    // For the 600-byte case, x repeated 600 times then NUL with count 601 gives a 599-byte path,
    // then the leftover x as its own record.
    const std::vector<Case> cases = {
        {"two NULs give an empty path", "C:\\A\0\0C:\\B\0"s, 10, {"C:\\A", "", "C:\\B"}},
        {"negative count adds nothing", "C:\\A\0"s, -5, {}},
        {"bytes beyond the count are not read", "C:\\A\0C:\\B\0"s, 5, {"C:\\A"}},
        {"599 bytes without NUL are cut", long600 + '\0', 601, {std::string(599, 'x'), "x"}},
        {"599 bytes then NUL start an empty record", std::string(599, 'y') + "\0"s, 600, {std::string(599, 'y'), ""}},
        {"a list shorter than its count keeps what it holds", "C:\\A\0C:\\B"s, 100, {"C:\\A", "C:\\B"}},
    };
    for (const Case& c : cases) {
        // The count at index 2 pairs with 3.lok, the WriteFile list; each pass overwrites both
        // files.
        Write("8.lok", Counts({0, 0, c.count, 0, 0, 0}));
        Write("3.lok", c.bytes);
        EXPECT_EQ(Paths(Load()[WriteFile]), c.paths) << c.name;
    }
}

TEST_F(ItemListLoaderTest, MissingOrShortFilesAddNothingBeyondWhatIsThere)
{
    // No files at all.
    EXPECT_TRUE(Load()[WriteFolder].IsEmpty());

    // A size file of 10 bytes holds two whole counts; the rest count as 0.
    Write("8.lok", Counts({5, 2}) + "\x01\x00"s);
    Write("1.lok", "C:\\A\0"s);
    Write("2.lok", "C:\\B\\\0"s);
    Write("3.lok", "C:\\C\0"s);
    const ItemLists lists = Load();
    EXPECT_EQ(Paths(lists[WriteFolder]), (std::vector<std::string>{"C:\\A"}));
    EXPECT_EQ(Paths(lists[FullFolder]), (std::vector<std::string>{"C:"}));
    EXPECT_TRUE(lists[WriteFile].IsEmpty());

    // A huge count over a missing drive list reads nothing.
    Write("8.lok", Counts({0, 0, 0, 0, 0x7FFFFFFF, 3}));
    // 1.lok to 3.lok from above remain but now have count 0; 5.lok was never written, so its huge
    // count reads nothing, while count 3 over the single byte of 6.lok keeps G.
    Write("6.lok", "G");
    const ItemLists drives = Load();
    EXPECT_TRUE(drives[FullDrive].IsEmpty());
    EXPECT_EQ(Paths(drives[WriteDrive]), (std::vector<std::string>{"G"}));
}

// The program reads the folder "..\data" resolved against its working directory.
TEST_F(ItemListLoaderTest, ProgramFolderIsDataBesideTheWorkingDirectory)
{
    Write("data/8.lok", Counts({0, 0, 0, 0, 0, 1}));
    Write("data/6.lok", "H");
    std::filesystem::create_directories(m_folder / "bin");
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(m_folder / "bin");
    ItemLists lists;
    // Both the resolve and the load run while the working directory is bin, so ..\data reaches the
    // temp folder's data.
    LoadItemLists(ResolveWorkingPath("..\\data"), lists);
    // Restored before the checks so later tests see the old working directory.
    std::filesystem::current_path(previous);
    EXPECT_EQ(Paths(lists[WriteDrive]), (std::vector<std::string>{"H"}));
}

} // namespace
