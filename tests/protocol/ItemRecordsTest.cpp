/*
 * Checks the comma-joined text records "path,password,code" sent for adding an item, setting its
 * state and removing it. An add or remove record carries the category's own code. A state record
 * carries the category code times ten, plus one when the state is nonzero, so FullFile with state
 * 2 gives 41. Fields are joined without escaping.
 */
#include "protocol/ItemRecords.h"

#include <gtest/gtest.h>

namespace {

const std::string P = "pw";

TEST(ItemRecords, StateCodeIsCategoryTimesTenPlusPausedFlag)
{
    struct Case {
        ItemCategory category;
        std::int32_t state;
        int code;
    };
    // Any nonzero state adds one: states 2 and 1000 both count as paused.
    for (const Case& c : {Case{WriteFolder, 0, 10}, Case{FullFolder, 1, 21}, Case{WriteFile, 0, 30},
                          Case{FullFile, 2, 41}, Case{FullDrive, 1, 51}, Case{WriteDrive, 1000, 61}})
        EXPECT_EQ(MakeStateCode(c.category, static_cast<ItemState>(c.state)), c.code) << c.category << "/" << c.state;
}

TEST(ItemRecords, RecordsJoinPathPasswordAndCode)
{
    // An add record uses the bare category code, here 1.
    EXPECT_EQ(FormatAddRecord("C:\\DATA\\", P, WriteFolder), "C:\\DATA\\,pw,1");
    EXPECT_EQ(FormatStateRecord("D:\\", P, FullDrive, Paused), "D:\\,pw,51");
    EXPECT_EQ(FormatStateRecord("D", P, FullDrive, Paused), "D,pw,51");
    EXPECT_EQ(FormatStateRecord("C:\\DATA\\", P, WriteFolder, Protected), "C:\\DATA\\,pw,10");
    EXPECT_EQ(FormatStateRecord("C:\\A.TXT", P, WriteFile, static_cast<ItemState>(2)), "C:\\A.TXT,pw,31");
}

TEST(ItemRecords, RemoveRecordCutsADriveRootToItsLetter)
{
    // The three-character drive root "E:\" is cut to "E", while a bare "E" is left as it is.
    EXPECT_EQ(FormatRemoveRecord("E:\\", P, WriteDrive), "E,pw,6");
    EXPECT_EQ(FormatRemoveRecord("E", P, WriteDrive), "E,pw,6");
    // Any three-character path is cut, as a drive root is.
    EXPECT_EQ(FormatRemoveRecord("A.B", P, WriteFile), "A,pw,3");
    // A four-character path is kept whole.
    EXPECT_EQ(FormatRemoveRecord("C:\\X", P, WriteFile), "C:\\X,pw,3");
}

TEST(ItemRecords, PasswordWithCommasIsSentUnchanged)
{
    // Commas in either field are not escaped, so the password's commas and trailing comma appear
    // next to the separators.
    EXPECT_EQ(FormatAddRecord("C:\\A,B.TXT", "x,y,", FullFile), "C:\\A,B.TXT,x,y,,4");
}

TEST(ItemRecords, LongestRecordFitsTheLimit)
{
    // The longest path, the longest scrambled password and a two-digit code together give exactly
    // the record limit.
    const std::string record =
        FormatStateRecord(std::string(kMaxPathLength, 'a'), std::string(kMaxScrambledLength, 'p'), WriteDrive, Paused);
    EXPECT_EQ(record.size(), kMaxRecordLength);
}

} // namespace
