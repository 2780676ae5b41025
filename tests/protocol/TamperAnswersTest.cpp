/*
 * Checks tamper-log answers: a 12-byte header holding sinceStart and stored, then records of 34
 * fixed bytes and three strings, each preceded by two bytes. Truncation and unknown kind or
 * outcome bytes make decoding fail. Appending stops before kMaxQueryAnswerOutput would be passed.
 */
#include "protocol/QueryAnswers.h"
#include "protocol/TamperAnswers.h"

#include <gtest/gtest.h>

namespace {

// Builds an entry with a fixed device and inode. The uid is kUnknownUid when pid is 0, and 0
// otherwise.
TamperEntry Entry(std::int64_t time, std::uint32_t pid, TamperKind kind, TamperOutcome outcome, std::string path,
                  std::string target, std::string executable)
{
    TamperEntry entry;
    entry.time = time;
    entry.pid = pid;
    entry.uid = pid == 0 ? TamperEntry::kUnknownUid : 0;
    entry.kind = kind;
    entry.outcome = outcome;
    entry.device = 0x10302;
    // 2^40 checks that inodes wider than 32 bits survive the round trip.
    entry.inode = 1ull << 40;
    entry.path = std::move(path);
    entry.target = std::move(target);
    entry.executable = std::move(executable);
    return entry;
}

TEST(TamperAnswersTest, RecordsSurviveTheRoundTripAndRejectTruncationAndUnknownKinds)
{
    const std::vector<TamperEntry> records{
        Entry(1'700'000'200, 4242, TamperKind::Rename, TamperOutcome::Restored, "/srv/a", "/srv/b", "/usr/bin/mv"),
        Entry(1'700'000'100, 0, TamperKind::Cleared, TamperOutcome::Restored, "/srv/c", "", ""),
    };
    std::vector<std::uint8_t> answer = BeginTampering(77, 5);
    for (const TamperEntry& record : records)
        ASSERT_TRUE(AppendTampering(answer, record));
    const auto decoded = DecodeTampering(answer);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->sinceStart, 77u);
    EXPECT_EQ(decoded->stored, 5u);
    EXPECT_EQ(decoded->entries, records);

    // 12 + 34 + 6 + 6 + 6 + 11 = 75 bytes end the first record.
    const std::size_t firstEnd = 12 + 34 + 6 + records[0].path.size() + records[0].target.size() +
                                 records[0].executable.size();
    for (std::size_t cut = 1; cut < answer.size(); ++cut)
        EXPECT_EQ(DecodeTampering(std::span(answer).first(cut)).has_value(), cut == 12 || cut == firstEnd) << cut;
    // Offsets 28 and 29 are the first record's kind and outcome.
    for (const std::size_t field : {12u + 16u, 12u + 17u}) {
        auto bad = answer;
        bad[field] = 9;  // neither a kind nor an outcome
        EXPECT_FALSE(DecodeTampering(bad).has_value()) << field;
    }
}

TEST(TamperAnswersTest, ARecordThatWouldPassTheBoundIsNotAppended)
{
    const std::string longPath(60'000, 'p');
    std::vector<std::uint8_t> answer = BeginTampering(0, 0);
    const TamperEntry entry = Entry(1, 2, TamperKind::Write, TamperOutcome::Restored, longPath, longPath, longPath);
    std::size_t appended = 0;
    // Each entry is about 180,000 bytes, and appending stops at the first refusal.
    while (AppendTampering(answer, entry))
        ++appended;
    EXPECT_GT(appended, 0u);
    EXPECT_LE(answer.size(), kMaxQueryAnswerOutput);
    // A single 70,000-byte path is refused.
    EXPECT_FALSE(AppendTampering(answer, Entry(1, 2, TamperKind::Write, TamperOutcome::Restored,
                                               std::string(70'000, 'x'), "", "")));
}

} // namespace
