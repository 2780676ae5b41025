// Local users without the password against a real ostreld: many idle or
// stalled connections, a descriptor shortage and a flood of wrong passwords
// must not shut the owner (another uid) out nor let guesses through faster.
#include "DaemonFixture.h"
#include "OtherUser.h"

#include "daemon/FailureThrottle.h"
#include "protocol/DeviceFrames.h"
#include "protocol/ItemRecords.h"
#include "support/RunProgram.h"

#include <atomic>
#include <dirent.h>
#include <fstream>
#include <iostream>
#include <list>
#include <sstream>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class DaemonHostileClientsTest : public DaemonFixture {
protected:
    void SetUp() override
    {
        DaemonFixture::SetUp();
        if (!IsSkipped())
            m_sandbox.OpenToEveryUser();
    }

    // The owner, as its own uid: connects, checks the password and adds the
    // item (if any); prints the time it took and ends with 0 when every
    // request was accepted.
    pid_t StartOwner(const std::string& item)
    {
        const std::string password = m_password;
        const auto socket = m_sandbox.SocketPath();
        return ForkAsUser(kOwnerUid, [=] {
            const auto start = Clock::now();
            DeviceClient client;
            if (!client.Connect(socket))
                return 1;
            if (!client.SendText(IOCTL_CHECK_PASSWORD, password))
                return 2;
            if (!item.empty() && !client.SendText(IOCTL_ADD_ITEM, FormatAddRecord(item, password, WriteFile)))
                return 3;
            const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
            std::cout << "owner served in " << took.count() << " ms" << std::endl;
            return 0;
        });
    }
};

// A frame's header saying 100 bytes of input and only 10 of them.
std::vector<std::uint8_t> HalfFrame()
{
    std::vector<std::uint8_t> frame;
    AppendU32(frame, IOCTL_ADD_ITEM);
    AppendU32(frame, 100);
    AppendU32(frame, 0);
    frame.insert(frame.end(), 10, 'x');
    return frame;
}

TEST_F(DaemonHostileClientsTest, IdleAndStalledConnectionsOfOneUserDoNotShutOutAnother)
{
    constexpr int kIdle = 500;
    constexpr int kStalled = 50;
    const std::string item = MakeOnDriveC("owned.txt");
    Signal ready;
    Signal release;
    const auto socket = m_sandbox.SocketPath();
    const pid_t hostile = ForkAsUser(kHostileUid, [&] {
        std::list<DeviceClient> held;
        for (int i = 0; i < kIdle; ++i)
            held.emplace_back().Connect(socket);
        const auto half = HalfFrame();
        for (int i = 0; i < kStalled; ++i) {
            DeviceClient& client = held.emplace_back();
            if (client.Connect(socket))
                client.SendRaw(half);
        }
        ready.Raise();
        release.WaitFor(120s);
        return 0;
    });
    ASSERT_TRUE(ready.WaitFor(60s)) << "the hostile user could not open its connections";

    const pid_t owner = StartOwner(item);
    EXPECT_EQ(WaitForExit(owner, 30s), 0) << "the owner was not served:\n" << m_sandbox.LogText();
    release.Raise();
    EXPECT_EQ(WaitForExit(hostile, 30s), 0);
    EXPECT_EQ(SyncedListFiles()[WriteFile].Count(), 1u);
}

TEST_F(DaemonHostileClientsTest, StalledFrameIsDroppedWhileAnIdleConnectionStays)
{
    DeviceClient idle;
    ASSERT_TRUE(idle.Connect(m_sandbox.SocketPath()));
    DeviceClient stalled;
    ASSERT_TRUE(stalled.Connect(m_sandbox.SocketPath()));
    ASSERT_TRUE(stalled.SendRaw(HalfFrame()));
    EXPECT_TRUE(stalled.WaitForClose(20s)) << "a half-sent frame kept its connection";
    const auto answer = idle.Call(IOCTL_GET_STATE, {}, 0);
    ASSERT_TRUE(answer.delivered) << "an idle connection was dropped";
    EXPECT_EQ(answer.output.size(), 4u);
}

int OpenDescriptors(pid_t pid)
{
    int count = 0;
    if (DIR* folder = ::opendir(("/proc/" + std::to_string(pid) + "/fd").c_str())) {
        while (const dirent* entry = ::readdir(folder))
            count += entry->d_name[0] != '.';
        ::closedir(folder);
    }
    return count;
}

// User and system time of the process, in clock ticks.
long CpuTicks(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long utime = 0;
    long stime = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14)
            utime = std::stol(field);
        if (index == 15) {
            stime = std::stol(field);
            break;
        }
    }
    return utime + stime;
}

TEST_F(DaemonHostileClientsTest, OutOfDescriptorsTheDaemonWaitsInsteadOfSpinningAndThenServes)
{
    const pid_t daemon = m_sandbox.Pid();
    rlimit saved{};
    ASSERT_EQ(::prlimit(daemon, RLIMIT_NOFILE, nullptr, &saved), 0);
    const rlimit tight{static_cast<rlim_t>(OpenDescriptors(daemon)), saved.rlim_max};
    ASSERT_EQ(::prlimit(daemon, RLIMIT_NOFILE, &tight, nullptr), 0);
    struct Restore {
        pid_t pid;
        rlimit limit;
        ~Restore() { ::prlimit(pid, RLIMIT_NOFILE, &limit, nullptr); }
    } restore{daemon, saved};

    std::list<DeviceClient> waiting;
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(waiting.emplace_back().Connect(m_sandbox.SocketPath()));
    const long before = CpuTicks(daemon);
    std::this_thread::sleep_for(2s);
    const long spent = CpuTicks(daemon) - before;
    // A loop retrying accept would burn the whole two seconds.
    EXPECT_LT(spent, ::sysconf(_SC_CLK_TCK) / 2) << "the daemon spun on a failing accept";

    ::prlimit(daemon, RLIMIT_NOFILE, &saved, nullptr);
    for (auto& client : waiting) {
        const auto answer = client.Call(IOCTL_GET_STATE, {}, 0);
        EXPECT_TRUE(answer.delivered);
    }
    EXPECT_TRUE(m_client.SendText(IOCTL_CHECK_PASSWORD, m_password));
}

// The most wrong answers one uid can get in the window, whatever its
// number of connections: one check at a time, each held back by the
// throttle's schedule (the slow hash, left out, only lowers it).
int MostWrongAnswersIn(std::chrono::milliseconds window)
{
    std::chrono::milliseconds spent{0};
    int answers = 0;
    for (unsigned failures = 1;; ++failures) {
        if (failures > FailureThrottle::kFreeFailures) {
            const unsigned doublings = std::min(failures - FailureThrottle::kFreeFailures - 1, 8u);
            spent += std::min(FailureThrottle::kFirstDelay * (1u << doublings), FailureThrottle::kMaxDelay);
        }
        if (spent > window)
            return answers + 1; // the one in flight when the window closes
        ++answers;
    }
}

TEST_F(DaemonHostileClientsTest, WrongPasswordsOfOneUserPassNoFasterOverManyConnections)
{
    constexpr auto kWindow = 10000ms;
    const std::string wrong = m_wrong;
    const auto socket = m_sandbox.SocketPath();
    for (const int connections : {1, 16, 64}) {
        SCOPED_TRACE(connections);
        // Separate daemons: the count of wrong answers starts at zero.
        Restart();
        m_sandbox.OpenToEveryUser();
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t guesser = ForkAsUser(kHostileUid, [&]() -> int {
            std::atomic<int> wrongAnswers{0};
            std::atomic<bool> stop{false};
            // The threads may still wait for answers when the window ends:
            // the process ends without them.
            for (int c = 0; c < connections; ++c) {
                std::thread([&] {
                    DeviceClient client;
                    if (!client.Connect(socket))
                        return;
                    while (!stop.load()) {
                        const auto answer = client.Call(IOCTL_CHECK_PASSWORD, TextWithNul(wrong), 0);
                        if (!answer.delivered)
                            return;
                        if (!stop.load())
                            wrongAnswers += answer.result == 0;
                    }
                }).detach();
            }
            std::this_thread::sleep_for(kWindow);
            stop.store(true);
            const int total = wrongAnswers.load();
            ::_exit(::write(pipeFds[1], &total, sizeof(total)) == sizeof(total) ? 0 : 1);
        });
        ::close(pipeFds[1]);
        // Meanwhile the owner, as another uid, checks its password.
        std::this_thread::sleep_for(1500ms);
        const pid_t owner = StartOwner("");
        EXPECT_EQ(WaitForExit(owner, 30s), 0) << "the owner's check was not answered";
        int total = -1;
        const bool read = ::read(pipeFds[0], &total, sizeof(total)) == sizeof(total);
        ::close(pipeFds[0]);
        EXPECT_EQ(WaitForExit(guesser, 30s), 0);
        ASSERT_TRUE(read);
        std::cout << connections << " connection(s): " << total << " wrong answers in "
                  << kWindow.count() << " ms" << std::endl;
        EXPECT_LE(total, MostWrongAnswersIn(kWindow));
    }
}

} // namespace
