// Costs of enforcement, each as a ratio against a baseline of the same run:
//   protecting a folder of 100,000 files (journal included) against
//   "chattr -R +i" on an equal folder;
//   opening unprotected files on the same filesystem while 10,000 items are
//   fully protected by another process, against no protection at all
//   (measured before and after);
//   a denied open of a fully protected file against an allowed open.
// Runs as root, in a temporary folder on a filesystem that carries the
// immutable attribute; every flag and mark it sets is undone before it ends.

#include "daemon/enforce/FanotifyGuard.h"
#include "daemon/enforce/ImmutableGuard.h"

#include <benchmark/benchmark.h>
#include "support/MedianReporter.h"
#include "support/ImmutableTree.h"
#include "support/RunProgram.h"
#include "VectorJournal.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kTreeFiles = 100000;
constexpr int kProtectedItems = 10000;
constexpr int kOpenFiles = 1000;

fs::path g_folder;

void MakeFiles(const fs::path& folder, int count)
{
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        const int fd = ::open((folder / ("file" + std::to_string(i))).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ::close(fd);
    }
}

void ProtectTree(benchmark::State& state)
{
    VectorJournal journal;
    ImmutableGuard guard(journal);
    const std::string tree = (g_folder / "tree-a").string();
    for (auto _ : state) {
        const ProtectOutcome outcome = guard.Protect(1, tree);
        state.PauseTiming();
        if (!outcome.ok)
            state.SkipWithError(outcome.reason.c_str());
        guard.Lift(1);
        journal.Clear();
        state.ResumeTiming();
    }
}

void ChattrTree(benchmark::State& state)
{
    const std::string tree = (g_folder / "tree-b").string();
    for (auto _ : state) {
        if (RunQuietly({"chattr", "-R", "+i", tree}) != 0)
            state.SkipWithError("chattr failed");
        state.PauseTiming();
        RunQuietly({"chattr", "-R", "-i", tree});
        state.ResumeTiming();
    }
}

void OpenFiles(benchmark::State& state, const fs::path& folder, int count)
{
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i)
        paths.push_back((folder / ("file" + std::to_string(i))).string());
    std::size_t next = 0;
    for (auto _ : state) {
        const int fd = ::open(paths[next].c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
        benchmark::DoNotOptimize(fd);
        next = (next + 1) % paths.size();
    }
}

void OpenUnprotected(benchmark::State& state)
{
    OpenFiles(state, g_folder / "plain", kOpenFiles);
}

void OpenUnprotectedBesideProtectedItems(benchmark::State& state)
{
    OpenFiles(state, g_folder / "plain", kOpenFiles);
}

void OpenUnprotectedAgain(benchmark::State& state)
{
    OpenFiles(state, g_folder / "plain", kOpenFiles);
}

void OpenDenied(benchmark::State& state)
{
    OpenFiles(state, g_folder / "denied", 1);
}

BENCHMARK(ProtectTree)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(ChattrTree)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(OpenUnprotected)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(OpenUnprotectedBesideProtectedItems)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(OpenDenied)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(OpenUnprotectedAgain)->Repetitions(9)->ReportAggregatesOnly(true);

// A separate process standing in for the daemon: it fully protects every
// file of "protected/" as an item of its own and the folder "denied/", says
// so through `ready`, and lifts everything when `stop` reaches its end.
pid_t StartProtector(int& stopWriter)
{
    int ready[2];
    int stop[2];
    if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(stop, O_CLOEXEC) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        ::close(stop[1]);
        VectorJournal journal;
        ImmutableGuard immutable(journal);
        FanotifyGuard fanotify;
        bool ok = true;
        std::int64_t item = 1;
        auto protect = [&](const std::string& path) {
            ok = ok && immutable.Protect(item, path).ok && fanotify.ProtectPath(item, path).ok;
            ++item;
        };
        for (int i = 0; i < kProtectedItems; ++i)
            protect((g_folder / "protected" / ("file" + std::to_string(i))).string());
        protect((g_folder / "denied").string());
        const char answer = ok ? '1' : '0';
        (void)::write(ready[1], &answer, 1);
        char ignored;
        while (::read(stop[0], &ignored, 1) > 0) {
        }
        for (std::int64_t lifted = 1; lifted < item; ++lifted) {
            fanotify.Lift(lifted);
            immutable.Lift(lifted);
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(stop[0]);
    char answer = '0';
    if (::read(ready[0], &answer, 1) != 1 || answer != '1') {
        ::close(stop[1]);
        ::waitpid(child, nullptr, 0);
        ::close(ready[0]);
        return -1;
    }
    ::close(ready[0]);
    stopWriter = stop[1];
    return child;
}

} // namespace

int main(int argc, char** argv)
{
    if (::geteuid() != 0) {
        std::fprintf(stderr, "bench_enforce needs root (CAP_LINUX_IMMUTABLE, CAP_SYS_ADMIN)\n");
        return 0;
    }
    char pattern[] = "/var/tmp/ostrel-bench-XXXXXX";
    g_folder = ::mkdtemp(pattern);
    MakeFiles(g_folder / "tree-a", kTreeFiles);
    MakeFiles(g_folder / "tree-b", kTreeFiles);
    MakeFiles(g_folder / "plain", kOpenFiles);
    MakeFiles(g_folder / "protected", kProtectedItems);
    MakeFiles(g_folder / "denied", 1);

    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter, "^(ProtectTree|ChattrTree|OpenUnprotected)/");
    int stop = -1;
    const pid_t protector = StartProtector(stop);
    if (protector > 0) {
        benchmark::RunSpecifiedBenchmarks(&reporter, "^(OpenUnprotectedBesideProtectedItems|OpenDenied)/");
        ::close(stop);
        ::waitpid(protector, nullptr, 0);
        benchmark::RunSpecifiedBenchmarks(&reporter, "^OpenUnprotectedAgain/");
    } else {
        std::fprintf(stderr, "could not protect the items: are fanotify permission events available?\n");
    }
    ClearImmutableTree(g_folder);
    std::error_code ignored;
    fs::remove_all(g_folder, ignored);

    // The unprotected baseline runs before and after the protection; their
    // mean evens out the drift of a busy machine.
    if (reporter.Median("OpenUnprotectedAgain") > 0)
        reporter.SetMedian("OpenUnprotected",
                           (reporter.Median("OpenUnprotected") + reporter.Median("OpenUnprotectedAgain")) / 2);
    reporter.PrintRatio("ProtectTree", "ChattrTree", "goal: at most 1.2x");
    reporter.PrintRatio("OpenUnprotectedBesideProtectedItems", "OpenUnprotected", "goal: at most 1.05x");
    reporter.PrintRatio("OpenDenied", "OpenUnprotected", "reported");
    return 0;
}
