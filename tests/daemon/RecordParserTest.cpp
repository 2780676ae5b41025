// Reading records whose password and path may both hold commas.
#include "daemon/ItemPaths.h"
#include "daemon/RecordParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Splits = std::vector<std::pair<std::string, std::string>>;

// Flattens the splits to (path, password) pairs so whole lists compare with one EXPECT_EQ.
Splits SplitsOf(const ItemRecord& record)
{
    Splits splits;
    for (const auto& split : record.splits)
        splits.emplace_back(split.path, split.password);
    return splits;
}

TEST(DaemonRecordParserTest, InputTextEndsAtTheFirstNul)
{
    // InputText wants a NUL terminator: bytes after the first NUL are ignored, and input without
    // one, empty input included, has no text.
    const std::vector<std::uint8_t> withNul = {'a', 'b', 0, 'c'};
    EXPECT_EQ(InputText(withNul), "ab");
    const std::vector<std::uint8_t> withoutNul = {'a', 'b'};
    EXPECT_FALSE(InputText(withoutNul).has_value());
    EXPECT_FALSE(InputText({}).has_value());
}

TEST(DaemonRecordParserTest, ItemRecordsOfferEverySplitLongestPathFirst)
{
    struct Case {
        std::string text;
        int code;
        Splits splits;
    };
    // A record is path, password and code, split at commas. The last comma ends the password, and
    // each earlier comma is a possible end of the path, tried from the rightmost. For
    // "C:\\a,b.txt,p,w,4" the three commas before the code give three splits. Empty paths and
    // passwords are kept.
    const std::vector<Case> cases = {
        {"C:\\a.txt,pw,3", 3, {{"C:\\a.txt", "pw"}}},
        {"C:\\a,b.txt,p,w,4", 4, {{"C:\\a,b.txt,p", "w"}, {"C:\\a,b.txt", "p,w"}, {"C:\\a", "b.txt,p,w"}}},
        {"D,,5", 5, {{"D", ""}}},
        {",pw,6", 6, {{"", "pw"}}},
        // The password part is at most 29 bytes: earlier commas are no split.
        {"C:\\x,y\\," + std::string(29, 'p') + ",1", 1, {{"C:\\x,y\\", std::string(29, 'p')}}},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.text);
        const auto record = ParseItemRecord(item.text);
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(record->code, item.code);
        EXPECT_EQ(SplitsOf(*record), item.splits);
    }
}

TEST(DaemonRecordParserTest, MalformedItemRecordsAreRejected)
{
    // These are refused: empty text, too few fields, the codes 0, 7 and 33, an empty code or one
    // with a leading space, a 30-byte password and a 260-byte path.
    for (const std::string& text : std::vector<std::string>{"", "C:\\a.txt", "C:\\a.txt,3", "C:\\a,pw,0", "C:\\a,pw,7", "C:\\a,pw,33",
                                   "C:\\a,pw,", "C:\\a,pw, 3", "C:\\a," + std::string(30, 'p') + ",3",
                                   std::string(260, 'x') + ",pw,3"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ParseItemRecord(text).has_value());
    }
    // 259 bytes is the longest path a split may have.
    EXPECT_TRUE(ParseItemRecord(std::string(259, 'x') + ",pw,3").has_value());
}

TEST(DaemonRecordParserTest, StateRecordsTakeCategoryTimesTenPlusState)
{
    // 51 is category 5 with state 1, and 10 is category 1 with state 0. The refused texts show
    // that a single digit, state 2, category 7, a leading zero, three digits and a non-digit each
    // fail.
    EXPECT_EQ(ParseStateRecord("D:\\,pw,51")->code, 51);
    EXPECT_EQ(ParseStateRecord("C:\\A\\,pw,10")->code, 10);
    for (const char* text : {"x,pw,5", "x,pw,52", "x,pw,71", "x,pw,01", "x,pw,100", "x,pw,1a"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ParseStateRecord(text).has_value());
    }
}

TEST(DaemonRecordParserTest, PasswordChangeOffersEveryReadingOfTwoForms)
{
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    const auto pairs = [](std::string_view text) {
        Pairs result;
        for (const auto& split : ParsePasswordChange(text))
            result.emplace_back(split.current, split.replacement);
        return result;
    };
    // The text is current, replacement and a trailing comma. Each comma that leaves both parts
    // non-empty is one reading, so "a,b,c," gives two. A missing trailing comma, an empty part or
    // a 30-byte current password gives none.
    EXPECT_EQ(pairs("old,new,"), (Pairs{{"old", "new"}}));
    EXPECT_EQ(pairs("a,b,c,"), (Pairs{{"a", "b,c"}, {"a,b", "c"}}));
    EXPECT_TRUE(pairs("old,new").empty());
    EXPECT_TRUE(pairs(",new,").empty());
    EXPECT_TRUE(pairs("old,,").empty());
    EXPECT_TRUE(pairs(std::string(30, 'o') + ",new,").empty());
}

TEST(DaemonItemPathsTest, FormsOfTheKinds)
{
    // Folder kinds need a trailing backslash and file kinds must not have one, while drive kinds
    // take a bare letter. DriveLetterOf returns the letter in upper case, and it gives nothing
    // when its flag is false or when the backslash is missing.
    EXPECT_TRUE(HasItemForm(WriteFolder, "C:\\A\\"));
    EXPECT_FALSE(HasItemForm(WriteFolder, "C:\\A"));
    EXPECT_TRUE(HasItemForm(FullFile, "C:\\A"));
    EXPECT_FALSE(HasItemForm(FullFile, "C:\\A\\"));
    EXPECT_FALSE(HasItemForm(FullFile, ""));
    EXPECT_TRUE(HasItemForm(FullDrive, "d"));
    EXPECT_FALSE(HasItemForm(FullDrive, "D:\\"));
    EXPECT_FALSE(HasItemForm(WriteDrive, "1"));
    EXPECT_EQ(DriveLetterOf("d:\\", true), 'D');
    EXPECT_FALSE(DriveLetterOf("d:\\", false).has_value());
    EXPECT_FALSE(DriveLetterOf("D:", true).has_value());
}

} // namespace
