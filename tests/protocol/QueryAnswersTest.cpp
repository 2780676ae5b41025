/*
 * Checks the binary query answers: lists of item states, lists of folder entries, folder queries
 * made of two NUL-ended texts, and denial logs that open with a 12-byte header. Append functions
 * return false rather than grow an answer past kMaxQueryAnswerOutput. Decode functions return an
 * empty optional for any truncation or out-of-range byte, never a partial list.
 */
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
    // A size of 5,000,000,000 needs more than 32 bits, and a last-write time of -5 shows that
    // times are signed.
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
    // Every proper prefix of a valid record is rejected.
    for (std::size_t cut = 1; cut < states.size(); ++cut)
        EXPECT_FALSE(DecodeItemStates(std::span(states).first(cut)).has_value()) << cut;
    auto badCategory = states;
    // Byte 0 holds the category, and 7 is outside the category codes.
    badCategory[0] = 7;
    EXPECT_FALSE(DecodeItemStates(badCategory).has_value());

    std::vector<std::uint8_t> entries;
    ASSERT_TRUE(AppendFolderEntry(entries, {"x", false, 1, 1}));
    entries[0] = 2;
    EXPECT_FALSE(DecodeFolderEntries(entries).has_value());
    // An empty input is a valid, empty list, not a failure.
    EXPECT_TRUE(DecodeFolderEntries({}).value().empty());
}

TEST(QueryAnswersTest, FolderQueryNeedsBothTextsWithTheirNuls)
{
    const auto input = EncodeFolderQuery("C:\\DATA\\", "pw,1");
    const auto query = DecodeFolderQuery(input);
    ASSERT_TRUE(query.has_value());
    EXPECT_EQ(query->folder, "C:\\DATA\\");
    EXPECT_EQ(query->password, "pw,1");
    // Dropping the final NUL of the password makes the query invalid, and so does empty input.
    EXPECT_FALSE(DecodeFolderQuery(std::span(input).first(input.size() - 1)).has_value());
    EXPECT_FALSE(DecodeFolderQuery({}).has_value());
}

} // namespace

namespace {

TEST(QueryAnswersTest, DenialsSurviveTheRoundTripAndRejectTruncation)
{
    const std::vector<DenialEntry> records{
        {1'700'000'123, 4242, 1000, false, "/srv/keys/a.txt", "/usr/bin/cat"},
        {1'700'000'100, 17, DenialEntry::kUnknownUid, true, "/srv/tools/run", ""},
    };
    std::vector<std::uint8_t> answer = BeginDenials(123'456'789'012ull, 9);
    for (const DenialEntry& record : records)
        ASSERT_TRUE(AppendDenial(answer, record));
    const auto decoded = DecodeDenials(answer);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->deniedSinceStart, 123'456'789'012ull);
    EXPECT_EQ(decoded->stored, 9u);
    EXPECT_EQ(decoded->entries, records);

    // The header alone, and the header with the first record, are whole
    // answers; every other cut is not.
    const std::size_t firstEnd = 12 + 17 + 2 + records[0].path.size() + 2 + records[0].executable.size();
    for (std::size_t cut = 1; cut < answer.size(); ++cut) {
        const auto decodedCut = DecodeDenials(std::span(answer).first(cut));
        EXPECT_EQ(decodedCut.has_value(), cut == 12 || cut == firstEnd) << cut;
    }
    auto badKind = answer;
    // Offset 28 is the last fixed byte of the first record, and a value of 2 there is rejected.
    badKind[12 + 16] = 2;
    EXPECT_FALSE(DecodeDenials(badKind).has_value());
}

TEST(QueryAnswersTest, ADenialThatWouldPassTheBoundIsNotAppended)
{
    const std::string longPath(60'000, 'p');
    std::vector<std::uint8_t> answer = BeginDenials(0, 0);
    std::size_t appended = 0;
    // Records of about 120,000 bytes are appended until the first refusal.
    while (AppendDenial(answer, {1, 2, 3, false, longPath, longPath}))
        ++appended;
    EXPECT_LE(answer.size(), kMaxQueryAnswerOutput);
    EXPECT_GT(appended, 0u);
    // The refused record would have pushed the answer past the limit.
    EXPECT_GT(answer.size() + 2 * longPath.size(), kMaxQueryAnswerOutput);
    const auto decoded = DecodeDenials(answer);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->entries.size(), appended);

    std::vector<std::uint8_t> small = BeginDenials(0, 0);
    // A 70,000-byte path is refused even on a bare header, and the answer is left unchanged.
    EXPECT_FALSE(AppendDenial(small, {1, 2, 3, false, std::string(70'000, 'x'), ""}));
    EXPECT_EQ(small.size(), 12u);
}

} // namespace
