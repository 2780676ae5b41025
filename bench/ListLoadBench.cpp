// Loading six list files holding 100,000 items in all, against simply reading
// the same files into memory. Prints the ratio of the two median times.

#include "store/ItemListLoader.h"

#include <benchmark/benchmark.h>
#include "support/MedianReporter.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace {

// Lists 1 to 4 each hold 24,000 path texts, each ended by a NUL byte. The odd-numbered lists end
// every path in a backslash and the even-numbered ones in ".docx". Together with the two drive
// lists that makes 4 × 24,000 + 2 × 2,000 = 100,000 items.
constexpr int kPathItemsPerList = 24000; // four path lists
// Lists 5 and 6 hold one byte per item, a letter that cycles through the 20 letters starting at
// 'D'.
constexpr int kDrivesPerList = 2000; // two drive lists

// main sets this to a fresh temporary folder before any benchmark runs, and both benchmarks read
// every file from it.
std::filesystem::path g_folder;

void WriteFile(const std::filesystem::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Writes 1.lok to 6.lok, then 8.lok. 8.lok holds the byte size of each of the six files as four
// bytes, least significant first, in file order. For example, a drive list of 2,000 bytes (0x7D0)
// adds D0 07 00 00.
void MakeListFiles()
{
    std::string counts;
    for (int n = 1; n <= 6; ++n) {
        std::string bytes;
        if (n <= 4) {
            for (int i = 0; i < kPathItemsPerList; ++i)
                bytes += "C:\\Users\\ann\\Documents\\Projects\\list" + std::to_string(n) + "\\report-" +
                         std::to_string(i) + (n % 2 == 1 ? "\\" : ".docx") + '\0';
        } else {
            for (int i = 0; i < kDrivesPerList; ++i)
                bytes += static_cast<char>('D' + i % 20);
        }
        WriteFile(g_folder / (std::to_string(n) + ".lok"), bytes);
        // The count is of bytes, not items, so a path list's count includes its NUL separators.
        const auto count = static_cast<std::uint32_t>(bytes.size());
        for (int shift = 0; shift < 32; shift += 8)
            counts += static_cast<char>((count >> shift) & 0xFF);
    }
    WriteFile(g_folder / "8.lok", counts);
}

void ReadFilesIntoMemory(benchmark::State& state)
{
    for (auto _ : state) {
        // The baseline reads the same seven files the benchmark data consists of, counts file
        // first, each into a new buffer.
        for (const char* name : {"8.lok", "1.lok", "2.lok", "3.lok", "4.lok", "5.lok", "6.lok"}) {
            // Opening at the end (ios::ate) makes tellg the file size, so the buffer is sized
            // before seeking back to 0 and reading it whole.
            std::ifstream in(g_folder / name, std::ios::binary | std::ios::ate);
            std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
            in.seekg(0);
            in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            benchmark::DoNotOptimize(bytes.data());
        }
    }
}

void LoadSixLists(benchmark::State& state)
{
    for (auto _ : state) {
        // Each iteration loads into a new ItemLists, so no load can build on what an earlier one
        // left behind.
        auto lists = std::make_unique<ItemLists>();
        LoadItemLists(g_folder, *lists);
        benchmark::DoNotOptimize(lists.get());
        // Freeing the lists is not part of loading them.
        state.PauseTiming();
        lists.reset();
        state.ResumeTiming();
    }
}

// Each benchmark is repeated 9 times and only the aggregates are reported. MedianReporter keeps
// the medians that PrintRatio compares.
BENCHMARK(ReadFilesIntoMemory)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(LoadSixLists)->Repetitions(9)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    char pattern[] = "/tmp/ostrel-bench-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, which is why the pattern is a writable array rather
    // than a string literal.
    g_folder = ::mkdtemp(pattern);
    MakeListFiles();
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The folder can go before the ratio is printed, because the reporter already holds the
    // timings.
    std::filesystem::remove_all(g_folder);
    reporter.PrintRatio("LoadSixLists", "ReadFilesIntoMemory", "goal: at most 8x");
    return 0;
}
