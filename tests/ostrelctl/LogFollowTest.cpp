// Which entries of a fresh denial answer log --follow prints as new.
#include "LogFollow.h"

#include <gtest/gtest.h>

namespace {

DenialEntry Denial(std::uint32_t pid, std::int64_t time = 100)
{
    DenialEntry entry;
    entry.time = time;
    entry.pid = pid;
    entry.path = "/srv/keys/secret.txt";
    return entry;
}

TEST(LogFollowTest, CountsTheNewestEntriesBeforeWhatWasSeen)
{
    const DenialEntry a = Denial(1), b = Denial(2), c = Denial(3), d = Denial(4);
    struct Case {
        const char* what;
        std::vector<DenialEntry> now;
        std::vector<DenialEntry> before;
        std::size_t fresh;
    };
    const std::vector<Case> cases{
        {"nothing new", {b, a}, {b, a}, 0},
        {"two new", {d, c, b, a}, {b, a}, 2},
        {"the oldest dropped by the bound", {d, c, b}, {b, a}, 2},
        {"first look", {b, a}, {}, 2},
        {"nothing recorded", {}, {b, a}, 0},
        {"everything seen was dropped", {d, c}, {b, a}, 2},
        // Equal records (one process denied twice in a second) stay apart.
        {"a repeat of the newest", {b, b, a}, {b, a}, 1},
        {"repeats on both sides", {b, b, b}, {b, b}, 1},
    };
    for (const Case& entry : cases)
        EXPECT_EQ(CountNewEntries<DenialEntry>(entry.now, entry.before), entry.fresh) << entry.what;
}

} // namespace
