// The daemon's health for the service manager's watchdog: pings go out only
// while every watched loop beats.
#include "NotifyListener.h"

#include "daemon/HeartbeatWatch.h"
#include "daemon/ServiceNotifier.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

TEST(DaemonHeartbeatWatchTest, IsWellOnlyWhenEveryLoopBeatSinceTheLastWellRound)
{
    Heartbeat reader;
    Heartbeat server;
    HeartbeatWatch watch;
    watch.Watch("reader", reader);
    watch.Watch("server", server);

    EXPECT_EQ(watch.Stalled(), (std::vector<std::string>{"reader", "server"}));
    reader.Beat();
    server.Beat();
    EXPECT_TRUE(watch.Stalled().empty());
    // The reader hangs: however often the server beats, the watch says so.
    for (int round = 0; round < 3; ++round) {
        server.Beat();
        EXPECT_EQ(watch.Stalled(), std::vector<std::string>{"reader"}) << round;
    }
    // A beat of the reader, with the server's beats from the failed rounds, is a well round.
    reader.Beat();
    EXPECT_TRUE(watch.Stalled().empty());
    EXPECT_EQ(watch.Stalled(), (std::vector<std::string>{"reader", "server"}));
}

// The notifier pings a real datagram socket while the loop beats, and stops
// pinging once the loop hangs.
TEST(DaemonHeartbeatWatchTest, AStuckHeartbeatStopsTheWatchdogPings)
{
    const auto socketPath = std::filesystem::temp_directory_path() / ("ostrel-notify-" + std::to_string(::getpid()));
    NotifyListener listener(socketPath);
    ::setenv("NOTIFY_SOCKET", socketPath.c_str(), 1);
    ::setenv("WATCHDOG_USEC", "200000", 1);  // looked at every 50 ms
    ServiceNotifier notifier;

    Heartbeat loop;
    HeartbeatWatch watch;
    watch.Watch("loop", loop);
    std::atomic<bool> beating{true};
    std::thread beater([&] {
        while (beating.load()) {
            loop.Beat();
            std::this_thread::sleep_for(5ms);
        }
    });
    notifier.StartWatchdog([&watch] { return watch.Stalled().empty(); });
    ::unsetenv("NOTIFY_SOCKET");
    ::unsetenv("WATCHDOG_USEC");

    EXPECT_GE(listener.Count("WATCHDOG=1", 1000ms), 3) << "pings while the loop beats";
    beating.store(false);
    beater.join();
    // A ping for the last beats may still be on its way; after it, none.
    listener.Count("WATCHDOG=1", 200ms);
    EXPECT_EQ(listener.Count("WATCHDOG=1", 1000ms), 0) << "pings while the loop hangs";
    loop.Beat();
    EXPECT_GE(listener.Count("WATCHDOG=1", 1000ms), 1) << "a beat again is a ping again";
    notifier.StopWatchdog();
}

} // namespace
