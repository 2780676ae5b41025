// Denied opens are logged a few lines a second, the rest counted.
#include "daemon/DenialLog.h"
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
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    SetLogDescriptor(fd);
    DenialLog log;
    for (int i = 0; i < 100; ++i)
        log.Report(DeniedOpen{1234, InodeKey{7, 42}});
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    log.Report(DeniedOpen{1234, InodeKey{7, 42}});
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
    EXPECT_EQ(count("denied an open of inode 42 on device 7 to pid 1234"), DenialLog::kLinesPerSecond + 1u);
    EXPECT_EQ(count("denied 80 more opens"), 1u);
}

} // namespace
