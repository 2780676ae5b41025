// Full protection under load: many processes opening protected files at
// once while the daemon is busy protecting a big tree. Every open is
// answered (none hangs), every one is denied, and the daemon goes on
// answering requests.
#include "EnforcedDaemonFixture.h"
#include "support/RootSuite.h"

#include "protocol/ItemRecords.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <future>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kHammers = 64;
constexpr int kShutFiles = 16;
constexpr int kBigTreeFiles = 40000;

// What one hammering process saw, in memory shared with the test.
struct HammerCount {
    std::atomic<long> opens{0};
    std::atomic<long> allowed{0};
    std::atomic<long> longestNanoseconds{0};
    std::atomic<bool> done{false};
};

struct HammerBoard {
    std::atomic<bool> stop{false};
    HammerCount counts[kHammers];
};

long Nanoseconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000L + now.tv_nsec;
}

// Processes that open the files given in turn until told to stop, each
// open timed. They die with the test (and by an alarm should it linger);
// the destructor kills and reaps whatever is left.
class Hammers {
public:
    explicit Hammers(const std::vector<fs::path>& files)
    {
        void* shared = ::mmap(nullptr, sizeof(HammerBoard), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (shared == MAP_FAILED)
            return;
        m_board = new (shared) HammerBoard();
        for (int i = 0; i < kHammers; ++i) {
            const pid_t child = ::fork();
            if (child == 0)
                Run(files, m_board->counts[i], static_cast<std::size_t>(i));
            if (child > 0)
                m_children.push_back(child);
        }
    }
    ~Hammers()
    {
        for (const pid_t child : m_children) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
        if (m_board != nullptr)
            ::munmap(m_board, sizeof(HammerBoard));
    }

    bool Started() const { return m_board != nullptr && m_children.size() == kHammers; }
    const HammerBoard& Board() const { return *m_board; }

    // Tells them to stop; true when every one has finished its last open
    // within `limit` (an open that never returns keeps its process going).
    bool StopWithin(std::chrono::seconds limit)
    {
        m_board->stop = true;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (std::all_of(std::begin(m_board->counts), std::end(m_board->counts),
                            [](const HammerCount& count) { return count.done.load(); }))
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

private:
    [[noreturn]] void Run(const std::vector<fs::path>& files, HammerCount& count, std::size_t first)
    {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::alarm(150);
        for (std::size_t i = first; !m_board->stop; ++i) {
            const long start = Nanoseconds();
            const int fd = ::open(files[i % files.size()].c_str(), O_RDONLY | O_CLOEXEC);
            const long took = Nanoseconds() - start;
            if (fd >= 0) {
                ++count.allowed;
                ::close(fd);
            }
            ++count.opens;
            if (took > count.longestNanoseconds)
                count.longestNanoseconds = took;
        }
        count.done = true;
        ::_exit(0);
    }

    HammerBoard* m_board = nullptr;
    std::vector<pid_t> m_children;
};

TEST_F(EnforcedDaemonTest, SixtyFourProcessesOpeningAFullProtectedFolderDuringABigEnforcementAreAllDenied)
{
    std::vector<fs::path> shut;
    MakeOnDriveC("Shut/");
    for (int i = 0; i < kShutFiles; ++i) {
        MakeOnDriveC("Shut/s" + std::to_string(i));
        shut.push_back(OnDriveC("Shut/s" + std::to_string(i)));
    }
    ASSERT_TRUE(Add("C:\\Shut\\", FullFolder));
    for (int i = 0; i < kBigTreeFiles; ++i)
        WriteTestFile(OnDriveC("Big/part" + std::to_string(i % 8)) / ("f" + std::to_string(i)), "");

    Hammers hammers(shut);
    ASSERT_TRUE(hammers.Started());
    auto adding = std::async(std::launch::async, [&] {
        DeviceClient client;
        client.Connect(m_sandbox.SocketPath());
        return client.SendText(IOCTL_ADD_ITEM, FormatAddRecord("C:\\Big\\", m_password, FullFolder));
    });
    // The daemon answers other requests while it walks the tree under the load.
    DeviceClient other;
    ASSERT_TRUE(other.Connect(m_sandbox.SocketPath()));
    int answered = 0;
    long slowestAnswer = 0;
    while (adding.wait_for(10ms) == std::future_status::timeout) {
        const long start = Nanoseconds();
        EXPECT_TRUE(other.SendText(IOCTL_CHECK_PASSWORD, m_password));
        slowestAnswer = std::max(slowestAnswer, Nanoseconds() - start);
        ++answered;
    }
    EXPECT_TRUE(adding.get());
    std::this_thread::sleep_for(1s);

    ASSERT_TRUE(hammers.StopWithin(30s)) << "an open of a fully protected file was never answered";
    long opens = 0;
    long allowed = 0;
    long longest = 0;
    for (const HammerCount& count : hammers.Board().counts) {
        EXPECT_GT(count.opens.load(), 0);
        opens += count.opens;
        allowed += count.allowed;
        longest = std::max(longest, count.longestNanoseconds.load());
    }
    EXPECT_EQ(allowed, 0) << "of " << opens << " opens";
    EXPECT_GT(answered, 0);
    std::printf("%ld opens by %d processes, all answered; the longest took %.1f ms; %d requests answered "
                "during the walk, the slowest in %.1f ms\n",
                opens, kHammers, static_cast<double>(longest) / 1e6, answered, static_cast<double>(slowestAnswer) / 1e6);
    RecordProperty("opens", std::to_string(opens));
    RecordProperty("longest_open_ms", std::to_string(longest / 1000000));
    EXPECT_EQ(InChild([&] { return ChildOp::Read(OnDriveC("Big/part3/f3")); }), EPERM);
}

} // namespace
