// Costs of the tamper guard, against baselines of the same run:
//   open+read+close of write-protected files with the guard's notification
//   marks on them, against the same files protected without the guard
//   (measured before and after);
//   the sweep's processor time with 100,000 guarded inodes: its share of one
//   core over a stretch of wall time at the default period, the cost of one
//   inode, and the period 1 % of one core allows for 100,000 of them;
//   the time from a cleared flag and a write (by another process) to the
//   flag being back: median and worst of 100 trials.
// Runs as root, in a temporary folder on a filesystem that carries the
// immutable attribute; every flag and mark it sets is undone before it ends.

#include "daemon/enforce/ImmutableGuard.h"
#include "daemon/enforce/InodeFlags.h"
#include "daemon/enforce/TamperGuard.h"

#include <benchmark/benchmark.h>
#include "support/ImmutableTree.h"
#include "support/MedianReporter.h"
#include "support/Timing.h"
#include "VectorJournal.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each of these 1,000 files is written with 4,096 bytes, so one read in ReadFiles takes a whole
// file.
constexpr int kReadFiles = 1000;
// These files are empty; only their inodes matter to the sweep.
constexpr int kSweepFiles = 100'000;
constexpr int kTrials = 100;
// Each folder is its own item, so the read folder can be guarded and released without touching the
// sweep and trial folders. main lifts all three items at the end.
constexpr std::int64_t kReadItem = 1;
constexpr std::int64_t kSweepItem = 2;
constexpr std::int64_t kTrialItem = 3;

fs::path g_folder;

// Declared before g_immutable, so it is constructed first and destroyed after the guard that holds
// a reference to it.
VectorJournal g_journal;
std::unique_ptr<ImmutableGuard> g_immutable;
// MeasureSweep and MeasureRestore replace this guard with ones of their own settings, and reset it
// when they finish.
std::unique_ptr<TamperGuard> g_guard;

void MakeFiles(const fs::path& folder, int count, const std::string& content)
{
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        const int fd = ::open((folder / ("file" + std::to_string(i))).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        (void)!::write(fd, content.data(), content.size());
        ::close(fd);
    }
}

std::vector<std::string> Paths(const fs::path& folder, int count)
{
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i)
        paths.push_back((folder / ("file" + std::to_string(i))).string());
    return paths;
}

void ReadFiles(benchmark::State& state)
{
    // Static, so the path list is built once and shared by all three read benchmarks and their
    // repetitions. next still starts at file0 on every call.
    static const std::vector<std::string> paths = Paths(g_folder / "reads", kReadFiles);
    char buffer[4096];
    std::size_t next = 0;
    for (auto _ : state) {
        const int fd = ::open(paths[next].c_str(), O_RDONLY | O_CLOEXEC);
        benchmark::DoNotOptimize(::read(fd, buffer, sizeof(buffer)));
        ::close(fd);
        // Cycles through all 1,000 files, so consecutive iterations never reopen the same file.
        next = (next + 1) % paths.size();
    }
}

void ReadProtected(benchmark::State& state)
{
    // The files stay immutable from main's Protect; only the guard's hold on the read item is
    // released, so this baseline reads protected, unguarded files.
    g_guard->Release(kReadItem);
    ReadFiles(state);
}

void ReadProtectedAndGuarded(benchmark::State& state)
{
    // Guard returns a failure text when it fails and nothing on success. The guard stays in place
    // across this benchmark's repetitions until ReadProtectedAgain releases it.
    if (const auto failure = g_guard->Guard(kReadItem, (g_folder / "reads").string()))
        state.SkipWithError(failure->c_str());
    ReadFiles(state);
}

void ReadProtectedAgain(benchmark::State& state)
{
    g_guard->Release(kReadItem);
    ReadFiles(state);
}

// Registration order is run order: protected only, then guarded, then protected only again. That
// brackets the guarded runs with baselines taken before and after.
BENCHMARK(ReadProtected)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(ReadProtectedAndGuarded)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(ReadProtectedAgain)->Repetitions(9)->ReportAggregatesOnly(true);

// User plus system time of the whole process, in seconds, with the two microsecond parts added
// before dividing by 1e6.
double ProcessCpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The sweep alone runs in the guard for `wall`; prints its share of one core.
void MeasureSweep(std::chrono::milliseconds period, std::chrono::seconds wall)
{
    g_guard = std::make_unique<TamperGuard>(*g_immutable, TamperGuard::Report{}, TamperSettings{period, 0.01});
    Require(!g_guard->Guard(kSweepItem, (g_folder / "sweep").string()), "cannot guard the sweep folder");
    // Only the differences between these snapshots count, so sweeps before the window are left
    // out.
    const SweepStatistics before = g_guard->Sweeps();
    const double processBefore = ProcessCpuSeconds();
    std::this_thread::sleep_for(wall);
    const SweepStatistics after = g_guard->Sweeps();
    const double process = ProcessCpuSeconds() - processBefore;
    const double sweepCpu = std::chrono::duration<double>(after.cpu - before.cpu).count();
    const double threadCpu = std::chrono::duration<double>(after.threadCpu - before.threadCpu).count();
    const auto checked = after.checked - before.checked;
    // If no inode was checked in the window, the cost per inode is 0, and the period estimate
    // below is skipped.
    const double perInode = checked > 0 ? sweepCpu / static_cast<double>(checked) : 0.0;
    std::printf("sweep of %zu inodes, period asked %.1f s, over %lld s: %llu checked, %llu passes; sweep cpu %.3f s "
                "= %.2f%% of one core (its thread %.2f%%, whole process %.2f%%); %.2f us per inode\n",
                g_guard->GuardedInodes(), std::chrono::duration<double>(period).count(),
                static_cast<long long>(wall.count()), static_cast<unsigned long long>(checked),
                static_cast<unsigned long long>(after.passes - before.passes), sweepCpu,
                100.0 * sweepCpu / static_cast<double>(wall.count()),
                100.0 * threadCpu / static_cast<double>(wall.count()), 100.0 * process / static_cast<double>(wall.count()),
                perInode * 1e6);
    // The estimate is cost per inode × 100,000 / 0.01. For example, 2 us per inode gives 0.2 s per
    // pass, so passes 20 s apart use 1 % of one core.
    if (period == TamperSettings::kDefaultSweepPeriod && perInode > 0)
        std::printf("period that 1%% of one core allows for 100,000 inodes: %.1f s (default %.0f s)\n",
                    perInode * 100'000 / 0.01, std::chrono::duration<double>(period).count());
    g_guard.reset();
}

// CLOCK_MONOTONIC is system-wide, so the child's start time and the parent's time of seeing the
// flag back can be subtracted.
double MonotonicSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Another process clears the flag and appends; the time from just before
// its write to the flag being seen back.
double RestoreTrial(const std::string& file)
{
    int pipes[2];
    Require(::pipe2(pipes, O_CLOEXEC) == 0, "pipe");
    const pid_t child = ::fork();
    // The child clears the immutable flag through a read-only descriptor first; opening the file
    // for writing only works once the flag is off.
    if (child == 0) {
        double start = 0;
        const int readOnly = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        unsigned int flags = 0;
        InodeFlags::Read(readOnly, flags);
        InodeFlags::Write(readOnly, InodeFlags::WithoutImmutable(flags));
        const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        // Timing starts just before the write, so clearing the flag and opening the file are not
        // counted.
        start = MonotonicSeconds();
        (void)!::write(fd, "x", 1);
        (void)!::write(pipes[1], &start, sizeof(start));
        ::_exit(0);
    }
    ::close(pipes[1]);
    double start = 0;
    // The parent has already closed its write end, so if the child ends without sending, the read
    // sees end of file and told is false.
    const bool told = ::read(pipes[0], &start, sizeof(start)) == sizeof(start);
    ::close(pipes[0]);
    double back = 0;
    // Polling gives up 5 s after the start time arrives.
    const double deadline = MonotonicSeconds() + 5;
    for (;;) {
        struct statx status {};
        ::statx(AT_FDCWD, file.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &status);
        back = MonotonicSeconds();
        // The loop polls statx until the immutable attribute is reported again, yielding the
        // processor between checks.
        if ((status.stx_attributes & STATX_ATTR_IMMUTABLE) != 0 || back > deadline)
            break;
        std::this_thread::yield();
    }
    ::waitpid(child, nullptr, 0);
    // Throws if the child never sent its start time or the flag did not return within 5 s.
    Require(told && back <= deadline, "the flag did not come back");
    return std::max(0.0, back - start);
}

void MeasureRestore()
{
    // This guard uses the default settings, as the benchmark guard does, and guards only the trial
    // folder.
    g_guard = std::make_unique<TamperGuard>(*g_immutable, TamperGuard::Report{});
    const std::string file = (g_folder / "trial" / "file0").string();
    Require(!g_guard->Guard(kTrialItem, (g_folder / "trial").string()), "cannot guard the trial folder");
    std::vector<double> times;
    for (int i = 0; i < kTrials; ++i)
        times.push_back(RestoreTrial(file));
    // The worst trial is reported beside the median, because one slow restore matters as much as
    // the typical one.
    const double worst = *std::max_element(times.begin(), times.end());
    std::printf("cleared flag + write -> flag back, %d trials: median %.3f ms, worst %.3f ms\n", kTrials,
                Median(times) * 1e3, worst * 1e3);
    g_guard.reset();
}

} // namespace

int main(int argc, char** argv)
{
    if (::geteuid() != 0) {
        std::fprintf(stderr, "bench_tamper needs root (CAP_LINUX_IMMUTABLE, CAP_SYS_ADMIN)\n");
        return 0;
    }
    char pattern[] = "/var/tmp/ostrel-bench-XXXXXX";
    g_folder = ::mkdtemp(pattern);
    MakeFiles(g_folder / "reads", kReadFiles, std::string(4096, 'r'));
    MakeFiles(g_folder / "sweep", kSweepFiles, "");
    MakeFiles(g_folder / "trial", 1, "t");
    g_immutable = std::make_unique<ImmutableGuard>(g_journal);
    int status = 0;
    try {
        // All three folders are protected before any guard exists, so every benchmark and
        // measurement starts from immutable files.
        for (const auto& [item, folder] : {std::pair{kReadItem, "reads"}, {kSweepItem, "sweep"}, {kTrialItem, "trial"}})
            Require(g_immutable->Protect(item, (g_folder / folder).string()).ok, std::string("cannot protect ") + folder);

        g_guard = std::make_unique<TamperGuard>(*g_immutable, TamperGuard::Report{});
        benchmark::Initialize(&argc, argv);
        MedianReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        benchmark::Shutdown();
        g_guard.reset();
        reporter.PrintRatio("ReadProtectedAndGuarded", "ReadProtected", "goal: at most 1.05x");
        reporter.PrintRatio("ReadProtectedAndGuarded", "ReadProtectedAgain", "the same against the baseline after");

        // First the default period over 30 s, then a 1 s period over 10 s, to show how the sweep's
        // share of one core behaves when the period is too short.
        MeasureSweep(TamperSettings::kDefaultSweepPeriod, 30s);
        MeasureSweep(1000ms, 10s);  // a period far too short: the share of one core holds it back
        MeasureRestore();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_tamper: %s\n", error.what());
        status = 1;
    }
    // This reset runs after an exception as well. The guard goes first, then each item is lifted
    // and any flag left in the tree is cleared, because remove_all cannot delete immutable files.
    g_guard.reset();
    for (std::int64_t item : {kReadItem, kSweepItem, kTrialItem})
        g_immutable->Lift(item);
    ClearImmutableTree(g_folder);
    fs::remove_all(g_folder);
    // Returns 1 if any measurement threw, otherwise 0.
    return status;
}
