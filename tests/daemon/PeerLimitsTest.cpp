// How the daemon shares its connections and request threads among uids.
#include "daemon/PeerLimits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

// A uid other than 0 that the limits treat as privileged, like root.
constexpr uid_t kDaemonUid = 990;

// Opens connections for the uid until refused; returns how many it got.
std::size_t OpenUntilRefused(PeerLimits& limits, uid_t uid)
{
    std::size_t opened = 0;
    // The bound ends the loop even if TryOpen never refuses, so a broken limit shows as a wrong
    // count and not as a hang.
    while (opened <= PeerLimits::kConnectionsOfOrdinaryUids + PeerLimits::kPrivilegedConnections &&
           limits.TryOpen(uid))
        ++opened;
    return opened;
}

TEST(PeerLimitsTest, EachUidHasItsOwnShareAndRootItsReserve)
{
    struct Case {
        const char* why;
        uid_t uid;
        std::size_t share;
    };
    const Case cases[] = {
        {"an ordinary user", 1000, PeerLimits::kConnectionsPerUid},
        {"another ordinary user beside the first", 1001, PeerLimits::kConnectionsPerUid},
        {"root", 0, PeerLimits::kPrivilegedConnections},
        {"the daemon's own uid", kDaemonUid, PeerLimits::kPrivilegedConnections},
    };
    PeerLimits limits(kDaemonUid);
    // All cases share one PeerLimits, and each leaves its full share open after the reopen check,
    // so later uids are tested while those connections are still held.
    for (const Case& item : cases) {
        SCOPED_TRACE(item.why);
        EXPECT_EQ(OpenUntilRefused(limits, item.uid), item.share);
        limits.Close(item.uid);
        EXPECT_TRUE(limits.TryOpen(item.uid)) << "a closed connection gives its place back";
    }
}

TEST(PeerLimitsTest, OrdinaryUsersTogetherCannotTakeRootsReserve)
{
    PeerLimits limits(kDaemonUid);
    std::size_t opened = 0;
    // Fresh uids are used one after another; each stops at its own share or when the ordinary
    // total refuses it, until the total is reached.
    for (uid_t uid = 1000; opened < PeerLimits::kConnectionsOfOrdinaryUids; ++uid)
        opened += OpenUntilRefused(limits, uid);
    EXPECT_EQ(opened, PeerLimits::kConnectionsOfOrdinaryUids);
    EXPECT_FALSE(limits.TryOpen(60000)) << "a fresh ordinary uid beyond the total";
    EXPECT_TRUE(limits.TryOpen(0));
    EXPECT_TRUE(limits.TryOpen(kDaemonUid));
    // A refused open is not counted against the uid.
    EXPECT_EQ(limits.ConnectionsOf(60000), 0u);
}

TEST(PeerLimitsTest, RequestsOfOneUidBeyondItsShareWaitWhileAnotherUidGoesOn)
{
    PeerLimits limits(kDaemonUid);
    std::vector<std::unique_ptr<PeerLimits::RequestSlot>> held;
    for (std::size_t i = 0; i < PeerLimits::kRequestsPerUid; ++i)
        held.push_back(std::make_unique<PeerLimits::RequestSlot>(limits, 1000));
    std::atomic<bool> entered{false};
    // This fifth request of uid 1000 blocks in the RequestSlot constructor until a held slot is
    // released.
    std::thread waiter([&] {
        PeerLimits::RequestSlot slot(limits, 1000);
        entered.store(true);
    });
    {
        // Another uid and root get slots at once while uid 1000 is at its share; leaving the block
        // releases them again.
        PeerLimits::RequestSlot other(limits, 1001);
        PeerLimits::RequestSlot root(limits, 0);
    }
    EXPECT_FALSE(entered.load()) << "a fifth request of the uid ran at once";
    // Releasing one held slot gives the waiter its place, so join returns.
    held.pop_back();
    waiter.join();
    EXPECT_TRUE(entered.load());
}

} // namespace
