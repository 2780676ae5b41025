/*
 * Checks how a ProtectedItem gets its path and state, how ItemList keeps append order while
 * Contains, RemoveAll and SetState match whole paths ignoring ASCII letter case, and that
 * ItemLists holds one list per category.
 */
#include "store/ItemList.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::string> Paths(const ItemList& list)
{
    std::vector<std::string> paths;
    for (const auto& item : list)
        paths.emplace_back(item.Path());
    return paths;
}

TEST(ProtectedItem, MadeProtectedFromNothingAPathOrALetter)
{
    EXPECT_EQ(ProtectedItem().Path(), "");
    EXPECT_EQ(ProtectedItem(std::string("C:\\A\\")).Path(), "C:\\A\\");
    // Items made from a path own their bytes.
    std::string source = "C:\\TEMP\\";
    const ProtectedItem owned(source);
    source.assign(9, 'x');
    EXPECT_EQ(owned.Path(), "C:\\TEMP\\");
    // An item made from a letter has that one letter as its path and starts out Protected.
    EXPECT_EQ(ProtectedItem('D').Path(), "D");
    EXPECT_EQ(ProtectedItem('D').State(), Protected);
    const ProtectedItem original(std::string("C:\\B"));
    const ProtectedItem copy = original;
    EXPECT_EQ(copy.Path(), original.Path());
}

TEST(ItemList, KeepsOrderAndRemovesEveryMatchIgnoringAsciiCase)
{
    ItemList list;
    for (const char* path : {"C:\\A\\", "C:\\B\\", "c:\\a\\", "C:\\C\\"})
        list.Append(ProtectedItem(std::string(path)));
    EXPECT_EQ(list.Count(), 4u);
    EXPECT_TRUE(list.Contains("c:\\b\\"));
    // Matching is of the whole path: without its trailing backslash, C:\B is not found.
    EXPECT_FALSE(list.Contains("C:\\B"));
    EXPECT_EQ(list.RemoveAll("C:\\A\\"), 2u);
    EXPECT_EQ(Paths(list), (std::vector<std::string>{"C:\\B\\", "C:\\C\\"}));
    EXPECT_EQ(list.RemoveAll("C:\\Z\\"), 0u);
}

TEST(ItemLists, OneListPerCategory)
{
    ItemLists lists;
    lists[FullDrive].Append(ProtectedItem('E'));
    EXPECT_EQ(lists[FullDrive].Count(), 1u);
    EXPECT_TRUE(lists[WriteDrive].IsEmpty());
    // NoCategory has no list, so indexing it throws rather than making one.
    EXPECT_THROW(lists[NoCategory], std::out_of_range);
}

} // namespace

TEST(ItemList, StatesFollowEveryMatchIgnoringAsciiCase)
{
    ItemList list;
    list.Append(ProtectedItem("C:\\Data\\"));
    list.Append(ProtectedItem("C:\\Other\\"));
    list.Append(ProtectedItem("c:\\DATA\\"));
    // Two of the three items match ignoring case, and SetState returns that count; SetAllStates
    // below resets every item.
    EXPECT_EQ(list.SetState("C:\\DATA\\", Paused), 2u);
    EXPECT_EQ(list.At(0).State(), Paused);
    EXPECT_EQ(list.At(1).State(), Protected);
    EXPECT_EQ(list.At(2).State(), Paused);
    EXPECT_EQ(list.SetState("C:\\NONE\\", Paused), 0u);
    list.SetAllStates(Protected);
    EXPECT_EQ(list.At(0).State(), Protected);
    EXPECT_EQ(list.At(2).State(), Protected);
}
