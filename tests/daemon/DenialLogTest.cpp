// Denied opens are logged and stored a few a second, the rest counted; the
// store keeps the newest up to its bound.
#include "daemon/DenialLog.h"
#include "daemon/DenialStore.h"
#include "daemon/ItemDatabase.h"
#include "daemon/Log.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

TEST(DenialLogTest, ARetryLoopLogsAFewLinesAndThenOneCount)
{
    TempFolder folder;
    const auto file = folder / "log";
    // Logging goes to a file of its own, so the lines can be counted afterwards.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    SetLogDescriptor(fd);
    DenialLog log;
    // A hundred denials of one inode well within a second: only the rate's lines are written, the
    // rest are counted.
    for (int i = 0; i < 100; ++i)
        log.Report(DeniedOpen{1234, InodeKey{7, 42}, false, ""});
    // Waiting past a second opens a new window, so the next report writes its own line and a count
    // of those held back.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    log.Report(DeniedOpen{1234, InodeKey{7, 42}, false, ""});
    // Logging returns to standard error before the descriptor is closed, so later lines do not go
    // to a closed descriptor.
    SetLogDescriptor(STDERR_FILENO);
    ::close(fd);

    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    const std::string lines = text.str();
    const auto count = [&](const std::string& needle) {
        std::size_t found = 0;
        for (std::size_t at = lines.find(needle); at != std::string::npos; at = lines.find(needle, at + 1))
            ++found;
        return found;
    };
    EXPECT_EQ(count("denied an open of inode 42 on device 7 to pid 1234"), LogRateLimit::kLinesPerSecond + 1u);
    // 80 is the 100 reports minus those logged, which ties this expectation to a limit of 20 lines
    // a second.
    EXPECT_EQ(count("denied 80 more opens"), 1u);
}

} // namespace

namespace {

DenialEntry Numbered(std::uint32_t n)
{
    // Times rise with n, so a larger n is newer; odd numbers are exec opens and the path names n.
    return {1'700'000'000 + n, n, 1000, n % 2 == 1, "/srv/keys/" + std::to_string(n), "/usr/bin/cat"};
}

TEST(DenialStoreTest, KeepsTheNewestUpToItsBoundAcrossReopening)
{
    TempFolder folder;
    {
        ItemDatabase database(folder / "store.db");
        DenialStore store(database, 5);
        for (std::uint32_t n = 1; n <= 12; ++n)
            store.Record(Numbered(n));
        const auto kept = store.Recorded();
        ASSERT_EQ(kept.size(), 5u);
        for (std::uint32_t i = 0; i < 5; ++i)
            EXPECT_EQ(kept[i], Numbered(12 - i)) << i;
    }
    ItemDatabase reopened(folder / "store.db");
    DenialStore store(reopened, 5);
    // After reopening the bound still holds: 13 pushes out 8, leaving 13 down to 9.
    store.Record(Numbered(13));
    const auto kept = store.Recorded();
    ASSERT_EQ(kept.size(), 5u);
    EXPECT_EQ(kept.front(), Numbered(13));
    EXPECT_EQ(kept.back(), Numbered(9));
}

TEST(DenialStoreTest, ARetryLoopIsCountedWholeButRecordedAtTheLogsRate)
{
    TempFolder folder;
    ItemDatabase database(folder / "store.db");
    DenialStore store(database);
    const int fd = ::open((folder / "log").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    SetLogDescriptor(fd);
    DenialLog log(&store);
    // Only the first of the 500 reports is an exec open.
    for (int i = 0; i < 500; ++i)
        log.Report(DeniedOpen{::getpid(), InodeKey{7, 42}, i == 0, "/srv/keys/a.txt"});
    SetLogDescriptor(STDERR_FILENO);
    ::close(fd);

    // Every denial is counted, even those neither logged nor stored.
    EXPECT_EQ(store.DeniedSinceStart(), 500u);
    const auto kept = store.Recorded();
    // One window of the rate, or two when the loop crossed a second.
    EXPECT_GE(kept.size(), static_cast<std::size_t>(LogRateLimit::kLinesPerSecond));
    EXPECT_LE(kept.size(), 2u * LogRateLimit::kLinesPerSecond);
    // This process is alive: its uid and program are known.
    EXPECT_EQ(kept.back().uid, ::getuid());
    EXPECT_EQ(kept.back().pid, static_cast<std::uint32_t>(::getpid()));
    // Recorded lists the newest first, so back() is the oldest kept, the first report and the only
    // exec one, while front() is a later one.
    EXPECT_TRUE(kept.back().exec);
    EXPECT_FALSE(kept.front().exec);
    EXPECT_EQ(kept.back().path, "/srv/keys/a.txt");
    char self[4096];
    // The stored executable is compared with this process's own, read through /proc.
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof(self));
    ASSERT_GT(length, 0);
    EXPECT_EQ(kept.back().executable, std::string(self, static_cast<std::size_t>(length)));
}

} // namespace
