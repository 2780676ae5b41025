// The item list with many rows: the folder-content view of a folder of
// 100,000 entries against "ls -l" of the same folder, the category view of
// 10,000 protected files against a stat of each of them, and sorting the
// 100,000 rows by size and by name against the fill itself.

#include "listview/CSortListCtrl.h"
#include "listview/ItemListFiller.h"
#include "support/RunProgram.h"
#include "support/TempFolder.h"

#include <QApplication>

#include <benchmark/benchmark.h>
#include "support/MedianReporter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// The folder holds 100,000 files, and the first 10,000 of them, taken in creation order, also
// become the category list and the stat baseline.
constexpr int kFolderEntries = 100000;
constexpr int kCategoryItems = 10000;

// The folder, its drive and the list, made once for every benchmark.
struct Fixture {
    // The temporary folder whose BIG subfolder gets the files, later mapped as drive D.
    TempFolder folder;
    std::unique_ptr<DriveMap> drives;
    // Host paths of the same files the category view shows, so the stat baseline touches exactly
    // those files.
    std::vector<std::string> hostPaths;
    ItemLists lists;
    std::unique_ptr<CSortListCtrl> list;
    std::unique_ptr<ItemListFiller> filler;
};

// Set in main before any benchmark runs; the benchmark functions take only their state, so they
// reach the fixture through this pointer.
Fixture* g_pFixture = nullptr;

// Empty files of varied names and (sparse) sizes, so that types and sizes
// differ as in a real folder.
void MakeFolder(Fixture& fixture)
{
    static const char* const kSuffixes[] = {".txt", ".doc", ".png", ".c", ".tar.gz", ".pdf", ".html", ""};
    const std::filesystem::path big = fixture.folder / "BIG";
    std::filesystem::create_directories(big);
    for (int index = 0; index < kFolderEntries; ++index) {
        char name[64];
        // 7919 shares no factor with 100,000, so the names are all distinct but out of creation
        // order: index 1 gives entry-007919.doc, index 2 gives entry-015838.png. Suffixes cycle
        // through the eight entries.
        std::snprintf(name, sizeof name, "entry-%06d%s", (index * 7919) % kFolderEntries, kSuffixes[index % 8]);
        const std::string path = (big / name).string();
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            // The size is (index × 104729) mod 50,000,000; index 1 gives 104,729 bytes. The long
            // long keeps index 99,999 (about 1.05e10) from overflowing int, and ftruncate writes
            // no data.
            if (::ftruncate(fd, static_cast<off_t>((index * 104729LL) % 50'000'000)) != 0)
                std::perror("ftruncate");
            ::close(fd);
        }
        if (index < kCategoryItems) {
            fixture.hostPaths.push_back(path);
            // The D: path matches the drive D that main maps to the temporary folder.
            fixture.lists[WriteFile].Append(ProtectedItem(std::string("D:\\BIG\\") + name));
        }
    }
}

void LsLong(benchmark::State& state)
{
    const std::string folder = (g_pFixture->folder / "BIG").string();
    for (auto _ : state)
        benchmark::DoNotOptimize(RunQuietly({"ls", "-l", folder}));
}

void FillFolderView(benchmark::State& state)
{
    for (auto _ : state)
        g_pFixture->filler->FillFolderView("D:\\BIG\\", QStringLiteral("Protected"));
    // Read after the loop, so it records the row count left by the last fill.
    state.counters["rows"] = g_pFixture->list->Model().RowCount();
}

void StatEachFile(benchmark::State& state)
{
    for (auto _ : state) {
        for (const std::string& path : g_pFixture->hostPaths) {
            struct stat status {};
            // Keeping the result stops the call from being dropped; the result itself is not
            // checked.
            benchmark::DoNotOptimize(::stat(path.c_str(), &status));
        }
    }
}

void FillCategoryView(benchmark::State& state)
{
    for (auto _ : state)
        g_pFixture->filler->FillCategoryView(WriteFile, g_pFixture->lists);
    state.counters["rows"] = g_pFixture->list->Model().RowCount();
}

// Each click on the same header flips the direction, so every iteration
// really reorders the rows.
void SortBy(benchmark::State& state, int column)
{
    // The rows are filled once, outside the timed loop, so only the reordering is measured.
    g_pFixture->filler->FillFolderView("D:\\BIG\\", QStringLiteral("Protected"));
    for (auto _ : state)
        g_pFixture->list->OnColumnClick(column);
    state.counters["rows"] = g_pFixture->list->Model().RowCount();
}

void SortBySize(benchmark::State& state) { SortBy(state, 1); }
void SortByName(benchmark::State& state) { SortBy(state, 0); }

// Every benchmark runs seven repetitions and reports only aggregates, which the ratios printed in
// main compare.
BENCHMARK(LsLong)->Repetitions(7)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(FillFolderView)->Repetitions(7)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(StatEachFile)->Repetitions(7)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(FillCategoryView)->Repetitions(7)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(SortBySize)->Repetitions(7)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(SortByName)->Repetitions(7)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // A platform the caller set is kept; otherwise offscreen lets the benchmark run without a
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Fixture fixture;
    g_pFixture = &fixture;
    MakeFolder(fixture);
    // D maps to the temporary folder, so "D:\BIG\" resolves to folder/BIG. This must come before
    // the filler, which is built on the drives.
    fixture.drives = std::make_unique<DriveMap>(std::vector<DriveMapping>{{'D', fixture.folder.Path()}});
    fixture.list = std::make_unique<CSortListCtrl>();
    fixture.list->resize(900, 600);
    // Showing the list gives it a real size and layout, as on screen.
    fixture.list->show();
    fixture.filler = std::make_unique<ItemListFiller>(*fixture.list, *fixture.drives, ItemListSources{});

    // This runs after QApplication has taken its own options out of argc and argv.
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("FillFolderView", "LsLong", "folder view of 100,000 entries / ls -l of them (goal <= 2x)");
    reporter.PrintRatio("FillCategoryView", "StatEachFile",
                        "category view of 10,000 files / stat of each (goal <= 3x)");
    reporter.PrintRatio("SortBySize", "FillFolderView", "sorting 100,000 rows by size / filling them");
    reporter.PrintRatio("SortByName", "FillFolderView", "sorting 100,000 rows by name / filling them");
    benchmark::Shutdown();
    // The filler is built on the list, so it goes first, and both go while the QApplication still
    // exists.
    fixture.filler.reset();
    fixture.list.reset();
    return 0;
}
