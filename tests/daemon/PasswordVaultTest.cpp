// The password vault's checks and the throttle on wrong passwords.
#include "daemon/FailureThrottle.h"
#include "daemon/PasswordVault.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>

namespace {

class DaemonPasswordVaultTest : public ::testing::Test {
protected:
    // The vault's hashing needs libsodium set up, and sodium_init returns a negative value only on
    // failure.
    static void SetUpTestSuite() { ASSERT_GE(sodium_init(), 0); }
};

TEST_F(DaemonPasswordVaultTest, AcceptsOnlyTheHashedForm)
{
    PasswordVault vault(PasswordVault::HashScrambled("right"));
    // These wrong candidates come before any right one, so each goes to the slow hash check, a
    // prefix of the right password included.
    EXPECT_FALSE(vault.Accept("wrong"));
    EXPECT_FALSE(vault.Accept("righ"));
    EXPECT_TRUE(vault.Accept("right"));
    // Now answered from the digest, both ways.
    EXPECT_TRUE(vault.Accept("right"));
    EXPECT_FALSE(vault.Accept("right "));
    EXPECT_FALSE(vault.Accept(""));
}

TEST_F(DaemonPasswordVaultTest, SpendsItsOneSlowCheckOnTheFirstCandidate)
{
    PasswordVault vault(PasswordVault::HashScrambled("b,c"));
    const std::array<std::string_view, 2> candidates = {"c", "b,c"};
    // Without the digest only the first candidate is checked.
    EXPECT_FALSE(vault.Accept(candidates).has_value());
    const std::array<std::string_view, 2> rightFirst = {"b,c", "c"};
    // With the right password first, it is accepted at index 0 and the vault keeps its digest for
    // the call below.
    EXPECT_EQ(vault.Accept(rightFirst), 0u);
    // With the digest every candidate is compared.
    EXPECT_EQ(vault.Accept(candidates), 1u);
}

TEST_F(DaemonPasswordVaultTest, SeveralSlowChecksAreSpentOnlyWhenAskedAndEachWrongOneCounts)
{
    const std::array<std::string_view, 4> readings = {"a", "a,b", "a,b,c", "a,b,c,d"};
    struct Case {
        const char* password;
        std::size_t maxChecks;
        std::optional<std::size_t> accepted;
        unsigned wrong;
    };
    // Readings are tried in order up to maxChecks. For "a,b,c" with 3 checks, "a" and "a,b" are
    // wrong (2) and index 2 matches. For "a,b,c,d" only three are tried, all wrong. "x" with 4
    // checks fails all four.
    const Case cases[] = {
        {"a,b,c", 1, std::nullopt, 1},  // the most likely reading only
        {"a,b,c", 3, 2u, 2},
        {"a,b,c,d", 3, std::nullopt, 3}, // never more than asked
        {"x", 4, std::nullopt, 4},
    };
    for (const Case& c : cases) {
        PasswordVault vault(PasswordVault::HashScrambled(c.password));
        const VaultVerdict verdict = vault.AcceptAmong(readings, c.maxChecks);
        // The streamed password and maxChecks name the failing case.
        EXPECT_EQ(verdict.accepted, c.accepted) << c.password << " " << c.maxChecks;
        EXPECT_EQ(verdict.wrongSlowChecks, c.wrong) << c.password << " " << c.maxChecks;
    }
}

TEST_F(DaemonPasswordVaultTest, ReplacingThePasswordDropsTheDigest)
{
    PasswordVault vault(PasswordVault::HashScrambled("old"));
    ASSERT_TRUE(vault.Accept("old"));
    vault.Replace(PasswordVault::HashScrambled("new"));
    EXPECT_FALSE(vault.Accept("old"));
    EXPECT_TRUE(vault.Accept("new"));
}

TEST(DaemonFailureThrottleTest, DelaysGrowAfterAFewFailuresAndARightPasswordClearsThem)
{
    using std::chrono::milliseconds;
    FailureThrottle throttle;
    // The first kFreeFailures failures of a uid cost nothing; after that the delay starts at 250
    // ms and doubles, as the 500 ms below and the 1000 and 2000 ms of the next test show.
    for (unsigned i = 0; i < FailureThrottle::kFreeFailures; ++i)
        EXPECT_EQ(throttle.RecordFailure(1000), milliseconds(0));
    EXPECT_EQ(throttle.RecordFailure(1000), milliseconds(250));
    EXPECT_EQ(throttle.RecordFailure(1000), milliseconds(500));
    EXPECT_EQ(throttle.RecordFailure(2000), milliseconds(0)); // another user is not slowed
    // After ten more failures, the test expects the delay to stop growing at kMaxDelay.
    for (int i = 0; i < 10; ++i)
        throttle.RecordFailure(1000);
    EXPECT_EQ(throttle.RecordFailure(1000), FailureThrottle::kMaxDelay);
    // A success clears the uid's count, so its free failures start over.
    throttle.RecordSuccess(1000);
    EXPECT_EQ(throttle.RecordFailure(1000), milliseconds(0));
}

TEST(DaemonFailureThrottleTest, SeveralWrongChecksOfOneRequestCountAsSeveralRequests)
{
    using std::chrono::milliseconds;
    FailureThrottle throttle;
    // Four wrong readings at once: three free, the fourth waits as it would alone.
    EXPECT_EQ(throttle.RecordFailures(1000, 4), milliseconds(250));
    // These are the fifth and sixth failures, at 500 and 1000 ms, and a batch's delays add up to
    // 1500 ms; the next single failure is the seventh, at 2000 ms.
    EXPECT_EQ(throttle.RecordFailures(1000, 2), milliseconds(500 + 1000));
    EXPECT_EQ(throttle.RecordFailure(1000), milliseconds(2000));
}

} // namespace
