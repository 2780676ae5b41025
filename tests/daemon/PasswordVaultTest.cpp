// The password vault's checks and the throttle on wrong passwords.
#include "daemon/FailureThrottle.h"
#include "daemon/PasswordVault.h"

#include <gtest/gtest.h>

#include <array>

namespace {

class DaemonPasswordVaultTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_GE(sodium_init(), 0); }
};

TEST_F(DaemonPasswordVaultTest, AcceptsOnlyTheHashedForm)
{
    PasswordVault vault(PasswordVault::HashScrambled("right"));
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
    EXPECT_EQ(vault.Accept(rightFirst), 0u);
    // With the digest every candidate is compared.
    EXPECT_EQ(vault.Accept(candidates), 1u);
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
    for (unsigned i = 0; i < FailureThrottle::kFreeFailures; ++i)
        EXPECT_EQ(throttle.RecordFailure(1000), milliseconds(0));
    EXPECT_EQ(throttle.RecordFailure(1000), milliseconds(250));
    EXPECT_EQ(throttle.RecordFailure(1000), milliseconds(500));
    EXPECT_EQ(throttle.RecordFailure(2000), milliseconds(0)); // another user is not slowed
    for (int i = 0; i < 10; ++i)
        throttle.RecordFailure(1000);
    EXPECT_EQ(throttle.RecordFailure(1000), FailureThrottle::kMaxDelay);
    throttle.RecordSuccess(1000);
    EXPECT_EQ(throttle.RecordFailure(1000), milliseconds(0));
}

} // namespace
