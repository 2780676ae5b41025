#include "protocol/QueryAnswers.h"

#include <gtest/gtest.h>

namespace {

TEST(QueryAnswersTest, ItemStatesAndFolderEntriesSurviveTheRoundTrip)
{
    std::vector<std::uint8_t> states;
    ASSERT_TRUE(AppendItemState(states, {FullFolder, Paused, "C:\\DATA\\"}));
    ASSERT_TRUE(AppendItemState(states, {WriteDrive, Protected, "D"}));
    const auto decodedStates = DecodeItemStates(states);
    ASSERT_TRUE(decodedStates.has_value());
    ASSERT_EQ(decodedStates->size(), 2u);
    EXPECT_EQ((*decodedStates)[0].path, "C:\\DATA\\");
    EXPECT_EQ((*decodedStates)[0].state, Paused);
    EXPECT_EQ((*decodedStates)[1].category, WriteDrive);

    std::vector<std::uint8_t> entries;
    const std::uint64_t big = 5'000'000'000ull;
    ASSERT_TRUE(AppendFolderEntry(entries, {"movie.mkv", false, big, 1'700'000'000}));
    ASSERT_TRUE(AppendFolderEntry(entries, {"Sub", true, 0, -5}));
    const auto decodedEntries = DecodeFolderEntries(entries);
    ASSERT_TRUE(decodedEntries.has_value());
    ASSERT_EQ(decodedEntries->size(), 2u);
    EXPECT_EQ((*decodedEntries)[0].size, big);
    EXPECT_EQ((*decodedEntries)[0].lastWrite, 1'700'000'000);
    EXPECT_TRUE((*decodedEntries)[1].isFolder);
    EXPECT_EQ((*decodedEntries)[1].lastWrite, -5);
}

TEST(QueryAnswersTest, TruncatedOrMalformedAnswersAreRejectedWhole)
{
    std::vector<std::uint8_t> states;
    ASSERT_TRUE(AppendItemState(states, {WriteFile, Protected, "C:\\A.TXT"}));
    for (std::size_t cut = 1; cut < states.size(); ++cut)
        EXPECT_FALSE(DecodeItemStates(std::span(states).first(cut)).has_value()) << cut;
    auto badCategory = states;
    badCategory[0] = 7;
    EXPECT_FALSE(DecodeItemStates(badCategory).has_value());

    std::vector<std::uint8_t> entries;
    ASSERT_TRUE(AppendFolderEntry(entries, {"x", false, 1, 1}));
    entries[0] = 2;
    EXPECT_FALSE(DecodeFolderEntries(entries).has_value());
    EXPECT_TRUE(DecodeFolderEntries({}).value().empty());
}

TEST(QueryAnswersTest, FolderQueryNeedsBothTextsWithTheirNuls)
{
    const auto input = EncodeFolderQuery("C:\\DATA\\", "pw,1");
    const auto query = DecodeFolderQuery(input);
    ASSERT_TRUE(query.has_value());
    EXPECT_EQ(query->folder, "C:\\DATA\\");
    EXPECT_EQ(query->password, "pw,1");
    EXPECT_FALSE(DecodeFolderQuery(std::span(input).first(input.size() - 1)).has_value());
    EXPECT_FALSE(DecodeFolderQuery({}).has_value());
}

} // namespace
