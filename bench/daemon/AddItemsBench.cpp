// Adding 1,000 files chosen at once in the add item dialog (one comma-joined
// path text) through AddItems and the real ostreld, against 1,000 bare
// IOCTL_CHECK_PASSWORD round trips to the same daemon, measured in the same
// run. Each run starts a daemon of its own with an empty list; every add is
// enforced on disk. Needs root; without it, it says so and ends.
#include "DaemonSandbox.h"
#include "DeviceClient.h"
#include "support/Timing.h"

#include "protocol/ControlCodes.h"
#include "protocol/PasswordTransform.h"
#include "store/AddItems.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFiles = 1000;
constexpr int kRuns = 5;




// Makes kFiles files in C:\chosen\ and returns their joined path text.
std::string MakeSelection(const DaemonSandbox& sandbox)
{
    const std::string folder = "chosen";
    std::string text;
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "file" + std::to_string(i) + ".txt";
        WriteTestFile(sandbox.DriveC() / folder / name, "x");
        text += (i > 0 ? ",C:\\" : "C:\\") + folder + "\\" + name;
    }
    return text;
}

// One run on a daemon of its own with an empty list: the seconds of the add
// and of the baseline.
std::pair<double, double> RunOnce()
{
    DaemonSandbox sandbox;
    Require(sandbox.SetPassword("bench") == 0, "ostreld passwd failed");
    sandbox.Start();
    const std::string password = ScramblePassword("bench");
    DeviceClient daemon;
    Require(daemon.Connect(sandbox.SocketPath()), "cannot connect to ostreld");
    Require(daemon.SendText(IOCTL_CHECK_PASSWORD, password), "the first check was refused");
    const AddRequest request{1, true, false, MakeSelection(sandbox)};

    const double check = SecondsFor([&] {
        for (int i = 0; i < kFiles; ++i)
            Require(daemon.SendText(IOCTL_CHECK_PASSWORD, password), "a check was refused");
    });
    ItemLists lists;
    std::mutex listsMutex;
    std::vector<RefusedAdd> refused;
    const SendText send = [&daemon](std::uint32_t code, std::string_view text) { return daemon.SendText(code, text); };
    const double add = SecondsFor([&] { refused = AddItems(request, lists, listsMutex, password, send); });
    Require(refused.empty() && lists[WriteFile].Count() == kFiles, "an add was refused");
    return {add, check};
}

} // namespace

int main()
{
    if (::geteuid() != 0) {
        std::printf("adding 1,000 chosen files: skipped, needs root (ostreld sets the immutable attribute, "
                    "CAP_LINUX_IMMUTABLE)\n");
        return 0;
    }
    try {
        std::vector<double> adds;
        std::vector<double> checks;
        std::vector<double> ratios;
        for (int run = 0; run < kRuns; ++run) {
            const auto [add, check] = RunOnce();
            adds.push_back(add);
            checks.push_back(check);
            ratios.push_back(add / check);
        }
        // Each run's ratio pairs times taken moments apart, so a change in
        // the machine's load touches both sides.
        std::printf("%-44s %9.2f us/op  baseline %7.2f us/op  ratio %6.2fx  (%s)\n",
                    "1,000 chosen files added through ostreld", Median(adds) / kFiles * 1e6,
                    Median(checks) / kFiles * 1e6, Median(ratios),
                    "baseline: 1,000 IOCTL_CHECK_PASSWORD round trips; median of 5 runs");
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_add_items: %s\n", error.what());
        return 1;
    }
}
