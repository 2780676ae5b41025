// ostreld's enforcement costs, each as a ratio against a baseline measured
// in the same run, with the real daemon in a temporary sysroot:
//   1. opening and closing unprotected files on the same filesystem while
//      the daemon fully protects 10,000 file items, against no daemon at all
//      (phases with and without the daemon alternate, and the fastest runs
//      of each side are compared, as a busy machine only ever adds time);
//   2. protecting a folder of 100,000 files through the daemon (request,
//      journal in the store, list files) against "chattr -R +i" on an equal
//      folder;
//   3. a denied open of a fully protected file against an allowed open of an
//      unprotected one.
// Needs root; without it, it says so and ends. Every flag it leaves is
// cleared by the sandbox when it goes.
#include "DaemonSandbox.h"
#include "DeviceClient.h"
#include "support/Timing.h"

#include "protocol/ControlCodes.h"
#include "protocol/ItemRecords.h"
#include "protocol/PasswordTransform.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kProtectedItems = 10000;
constexpr int kPlainFiles = 1000;
constexpr int kOpensPerRun = 50000;
constexpr int kDeniedOpensPerRun = 2000;
constexpr int kOpenRuns = 15;
constexpr int kOpenPhases = 7;
constexpr auto kSettle = std::chrono::seconds(3);
constexpr int kTreeFiles = 100000;
constexpr int kTreeRuns = 3;




void MakeFiles(const fs::path& folder, const std::string& prefix, int count)
{
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        const int fd = ::open((folder / (prefix + std::to_string(i))).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        Require(fd >= 0, "cannot create the files");
        ::close(fd);
    }
}

// The processor time of this thread, which other processes of a busy
// machine do not add to.
double ThreadSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

enum class Timing { Wall, Processor };

// The time of one open and close in each run over the files in turn. An
// open that is not denied never waits, so its processor time is its cost; a
// denied one waits for the daemon's answer, so only the wall clock shows it.
std::vector<double> OpenRuns(const std::vector<std::string>& paths, Timing timing = Timing::Processor,
                             int opens = kOpensPerRun)
{
    std::vector<double> runs;
    for (int run = 0; run < kOpenRuns; ++run) {
        const double start = ThreadSeconds();
        const double wall = SecondsFor([&] {
            for (int i = 0; i < opens; ++i) {
                const int fd = ::open(paths[static_cast<std::size_t>(i) % paths.size()].c_str(), O_RDONLY | O_CLOEXEC);
                if (fd >= 0)
                    ::close(fd);
            }
        });
        runs.push_back((timing == Timing::Wall ? wall : ThreadSeconds() - start) / opens);
    }
    return runs;
}

double Fastest(const std::vector<double>& values)
{
    return *std::min_element(values.begin(), values.end());
}

void Append(std::vector<double>& to, const std::vector<double>& values)
{
    to.insert(to.end(), values.begin(), values.end());
}

std::vector<std::string> Names(const fs::path& folder, const std::string& prefix, int count)
{
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i)
        paths.push_back((folder / (prefix + std::to_string(i))).string());
    return paths;
}

void Report(const char* name, double measured, double baseline, const char* goal)
{
    std::printf("%-72s %10.3f us  baseline %10.3f us  ratio %6.2fx  (%s)\n", name, measured * 1e6, baseline * 1e6,
                measured / baseline, goal);
}

class Bench {
public:
    Bench()
    {
        Require(m_sandbox.SetPassword("bench") == 0, "ostreld passwd failed");
        m_password = ScramblePassword("bench");
    }

    void Start()
    {
        m_sandbox.Start();
        Require(m_client.Connect(m_sandbox.SocketPath()), "cannot connect to ostreld");
        Require(m_client.SendText(IOCTL_CHECK_PASSWORD, m_password), "the password was refused");
    }

    void Stop()
    {
        m_client.Close();
        m_sandbox.Kill();  // its marks go with it; its flags stay, on files no baseline opens
    }

    void Add(const std::string& path, ItemCategory category)
    {
        Require(m_client.SendText(IOCTL_ADD_ITEM, FormatAddRecord(path, m_password, category)), "an add was refused: " + path);
    }

    void RemoveItem(const std::string& path, ItemCategory category)
    {
        Require(m_client.SendText(IOCTL_REMOVE_ITEM, FormatRemoveRecord(path, m_password, category)), "a remove was refused");
    }

    fs::path OnDriveC(const std::string& relative) const { return m_sandbox.DriveC() / relative; }

private:
    DaemonSandbox m_sandbox;
    DeviceClient m_client;
    std::string m_password;
};

void BenchOpens(Bench& bench)
{
    MakeFiles(bench.OnDriveC("plain"), "p", kPlainFiles);
    MakeFiles(bench.OnDriveC("items"), "i", kProtectedItems);
    MakeFiles(bench.OnDriveC("denied"), "d", 1);
    const auto plain = Names(bench.OnDriveC("plain"), "p", kPlainFiles);
    const auto denied = Names(bench.OnDriveC("denied"), "d", 1);

    std::vector<double> without = OpenRuns(plain);
    bench.Start();
    const double adding = SecondsFor([&] {
        for (int i = 0; i < kProtectedItems; ++i)
            bench.Add("C:\\items\\i" + std::to_string(i), FullFile);
        bench.Add("C:\\denied\\d0", FullFile);
    });
    std::printf("%d full file items added through the daemon in %.1f s\n", kProtectedItems + 1, adding);
    // Phases with and without the daemon alternate, so that both see the
    // same drift of a busy machine; a restart protects every item again.
    std::vector<double> with;
    std::vector<double> refused;
    for (int phase = 0; phase < kOpenPhases; ++phase) {
        if (phase > 0)
            bench.Start();
        // Each side is measured the same while after its change, once the
        // work of protecting (or of tearing down the marks) has settled.
        std::this_thread::sleep_for(kSettle);
        const std::vector<double> held = OpenRuns(plain);
        Append(with, held);
        Append(refused, OpenRuns(denied, Timing::Wall, kDeniedOpensPerRun));
        bench.Stop();
        std::this_thread::sleep_for(kSettle);
        const std::vector<double> none = OpenRuns(plain);
        Append(without, none);
        std::printf("  phase %d, fastest run: daemon %.3f us, then no daemon %.3f us\n", phase, Fastest(held) * 1e6,
                    Fastest(none) * 1e6);
    }
    // Work of other processes only ever adds time to a run, so the fastest
    // runs of each side are the truest comparison; the medians show the spread.
    std::printf("open+close unprotected (processor time), median %.3f us held / %.3f us without\n", Median(with) * 1e6,
                Median(without) * 1e6);
    Report("open+close unprotected, fastest run: 10,000 items held / no daemon", Fastest(with), Fastest(without),
           "goal: at most 1.05x");
    Report("denied open (wall time) / allowed open (processor time), medians", Median(refused), Median(without),
           "reported");
}

void BenchTree(Bench& bench)
{
    MakeFiles(bench.OnDriveC("tree-a"), "f", kTreeFiles);
    MakeFiles(bench.OnDriveC("tree-b"), "f", kTreeFiles);
    const std::string treeB = bench.OnDriveC("tree-b").string();
    bench.Start();
    std::vector<double> daemon;
    std::vector<double> chattr;
    // Alternating runs, so that both see the same state of the machine.
    for (int run = 0; run < kTreeRuns; ++run) {
        chattr.push_back(SecondsFor([&] { Require(RunQuietly({"chattr", "-R", "+i", treeB}) == 0, "chattr failed"); }));
        Require(RunQuietly({"chattr", "-R", "-i", treeB}) == 0, "chattr -i failed");
        daemon.push_back(SecondsFor([&] { bench.Add("C:\\tree-a\\", WriteFolder); }));
        bench.RemoveItem("C:\\tree-a\\", WriteFolder);
    }
    bench.Stop();
    Report("protect 100,000 files through ostreld / chattr -R +i", Median(daemon), Median(chattr), "goal: at most 1.2x");
}

} // namespace

// "opens" or "tree" runs that part alone; without either, both run. Options
// meant for Google Benchmark (the runner passes them to every benchmark) are
// not names of parts.
int main(int argc, char** argv)
{
    std::string only;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind("--", 0) != 0)
            only = argv[i];
    if (::geteuid() != 0) {
        std::fprintf(stderr, "bench_daemon_enforce needs root: ostreld sets the immutable attribute "
                             "(CAP_LINUX_IMMUTABLE) and fanotify marks (CAP_SYS_ADMIN)\n");
        return 0;
    }
    try {
        if (only.empty() || only == "opens") {
            Bench bench;
            BenchOpens(bench);
        }
        if (only.empty() || only == "tree") {
            Bench bench;
            BenchTree(bench);
        }
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_daemon_enforce: %s\n", error.what());
        return 1;
    }
}
