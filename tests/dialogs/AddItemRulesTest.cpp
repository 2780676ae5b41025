// The add item and drive selection dialogs' plain rules, without a display.
#include "dialogs/AddItemChoices.h"
#include "dialogs/DriveList.h"
#include "dialogs/FixedDrives.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <map>

#include <sys/statfs.h>

namespace {

// Folders use categories 1 and 2 and files 3 and 4, each with write then full protection. Drives
// reverse the order: 5 is full and 6 is write. Any other number presses nothing.
TEST(AddItemRules, EachCategoryPressesItsTypeAndOneProtection)
{
    struct Case {
        int category;
        CategoryChoice choice;
    };
    const Case cases[] = {
        {1, {ItemTypeFolder, true, false}}, {2, {ItemTypeFolder, false, true}}, {3, {ItemTypeFile, true, false}},
        {4, {ItemTypeFile, false, true}},   {5, {ItemTypeDrive, false, true}},  {6, {ItemTypeDrive, true, false}},
        {0, {NoItemType, false, false}},    {7, {NoItemType, false, false}},    {-1, {NoItemType, false, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChoiceForCategory(c.category), c.choice) << c.category;
}

TEST(AddItemRules, ChosenFilesAreJoinedWholeOrNotAtAll)
{
    const DriveMap drives({{'C', "/srv/c"}, {'E', "/mnt/e"}});
    struct Case {
        const char* what;
        std::vector<std::string> files;
        std::string text;  // when the choice is taken
        std::string named; // a part of the message when it is not
    };
    std::vector<std::string> many;
    std::string manyText;
    // A hundred files joined run far past 260 bytes, so the text must be built without a
    // fixed-size cut.
    for (int i = 0; i < 100; ++i) {
        many.push_back("/srv/c/folder/file" + std::to_string(i) + ".txt");
        manyText += (i > 0 ? "," : "") + std::string("C:\\folder\\file") + std::to_string(i) + ".txt";
    }
    const Case cases[] = {
        {"three files", {"/srv/c/d/x.txt", "/srv/c/d/y.txt", "/srv/c/d/z.txt"}, "C:\\d\\x.txt,C:\\d\\y.txt,C:\\d\\z.txt", ""},
        {"one file on another drive", {"/mnt/e/a b.doc"}, "E:\\a b.doc", ""},
        {"a hundred files, far over 260 bytes together", many, manyText, ""},
        {"a file on no drive", {"/srv/c/ok.txt", "/home/u/x.txt"}, "", "/home/u/x.txt"},
        {"a backslash in a name", {"/srv/c/a\\b.txt"}, "", "a\\b.txt"},
        {"a comma in a name", {"/srv/c/a,b.txt"}, "", "a,b.txt"},
    };
    for (const Case& c : cases) {
        const BrowsedPath chosen = SelectedFilesText(drives, c.files);
        if (c.named.empty()) {
            EXPECT_TRUE(chosen.Ok()) << c.what << ": " << chosen.error;
            EXPECT_EQ(chosen.path, c.text) << c.what;
        } else {
            EXPECT_FALSE(chosen.Ok()) << c.what;
            EXPECT_EQ(chosen.path, "") << c.what;
            EXPECT_NE(chosen.error.find(c.named), std::string::npos) << c.what << ": " << chosen.error;
        }
    }
    // JoinPaths keeps empty parts, so an empty first part still leaves its comma.
    EXPECT_EQ(JoinPaths({}), "");
    EXPECT_EQ(JoinPaths({"a"}), "a");
    EXPECT_EQ(JoinPaths({"", "b"}), ",b");
}

TEST(AddItemRules, AChosenFolderHasNoTrailingBackslashExceptADriveRoot)
{
    // D maps to the host root, so /etc, which lies outside C, becomes D:\etc.
    const DriveMap drives({{'C', "/srv/c"}, {'D', "/"}});
    const std::map<std::string, std::string> cases = {
        {"/srv/c", "C:\\"},         {"/srv/c/", "C:\\"},       {"/srv/c/Data", "C:\\Data"},
        {"/srv/c/Data/", "C:\\Data"}, {"/srv/c/a/../b", "C:\\b"}, {"/etc", "D:\\etc"},
    };
    for (const auto& [host, windows] : cases) {
        const BrowsedPath chosen = SelectedFolderText(drives, host);
        EXPECT_TRUE(chosen.Ok()) << host << ": " << chosen.error;
        EXPECT_EQ(chosen.path, windows) << host;
    }
    const BrowsedPath outside = SelectedFolderText(DriveMap({{'C', "/srv/c"}}), "/home");
    EXPECT_FALSE(outside.Ok());
    EXPECT_EQ(outside.path, "");
    EXPECT_EQ(FolderBrowserStart(drives), "/srv/c");
    // With no C in the map, the browser starts at the host root rather than at D's folder.
    EXPECT_EQ(FolderBrowserStart(DriveMap({{'D', "/srv/d"}})), "/");
}

TEST(DriveList, KeepsEveryFixedDriveInOrderWithItsLabel)
{
    // Types as Windows numbers them: 2 removable, 3 fixed, 4 remote, 5 CD-ROM.
    const std::map<char, int> types = {{'A', 2}, {'C', 3}, {'D', 5}, {'E', 3}, {'F', 4}, {'G', 3}, {'H', 3},
                                       {'I', 3}, {'J', 3},  {'K', 3}, {'L', 3}, {'M', 3}};
    const std::map<char, std::string> labels = {{'C', "SYSTEM"}, {'G', "Backup disk"}};
    const DriveQueries queries{[&](char letter) { return types.at(letter); },
                               [&](char letter) { return labels.count(letter) != 0 ? labels.at(letter) : ""; }};

    // Only type 3 drives are kept, in the order given, so the removable A and the CD-ROM D are
    // dropped.
    const auto fixed = CollectFixedDrives({'A', 'C', 'D', 'E'}, queries);
    EXPECT_EQ(fixed, (std::vector<FixedDrive>{{'C', "SYSTEM"}, {'E', ""}}));
    // More than seven fixed drives are all listed.
    std::vector<char> letters;
    for (const auto& [letter, type] : types)
        letters.push_back(letter);
    // The map's keys give A to M in order; of these, C, E and G to M are fixed, nine in all.
    EXPECT_EQ(CollectFixedDrives(letters, queries).size(), 9u);
    EXPECT_TRUE(CollectFixedDrives({}, queries).empty());

    // A label comes before the letter in brackets; with no label only the bracketed letter is
    // left.
    EXPECT_EQ(DriveItemText({'C', "SYSTEM"}), "SYSTEM (C:)");
    EXPECT_EQ(DriveItemText({'D', ""}), "(D:)");
    EXPECT_EQ(DriveItemText({'G', "Backup disk"}), "Backup disk (G:)");
}

TEST(FixedDrives, AMissingRootIsNoDriveAndTmpfsIsARamDisk)
{
    TempFolder folder;
    const DriveMap drives({{'C', folder.Path()}, {'X', folder / "missing"}, {'R', "/dev/shm"}});
    // The queries answer from the drive map, and a root that is missing or a letter that is not
    // mapped both give 1.
    const DriveQueries queries = DriveQueriesOf(drives);
    EXPECT_EQ(queries.driveType('X'), 1) << "no root folder";
    EXPECT_EQ(queries.driveType('Q'), 1) << "not in the map";
    EXPECT_EQ(queries.volumeLabel('X'), "");
    struct statfs shm {};
    // The RAM disk answer is checked only when statfs succeeds and reports the expected type for
    // /dev/shm, so hosts where it differs skip the check.
    if (::statfs("/dev/shm", &shm) == 0 && shm.f_type == 0x01021994) {
        EXPECT_EQ(queries.driveType('R'), 6);
    }
    struct statfs temp {};
    ASSERT_EQ(::statfs(folder.Path().c_str(), &temp), 0);
    if (temp.f_type == 0xEF53) { // ext4 on a disk: fixed unless the disk is removable
        // The disk under the temporary folder may be removable, so 2 is accepted as well as 3.
        EXPECT_TRUE(queries.driveType('C') == 3 || queries.driveType('C') == 2);
    }
    const auto fixed = FixedDrivesOf(drives);
    // X has no root folder, so it never appears among the fixed drives.
    for (const FixedDrive& drive : fixed)
        EXPECT_NE(drive.letter, 'X');
}

} // namespace
