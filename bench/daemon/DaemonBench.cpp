// ostreld's two costs that matter on busy paths, each as a ratio against a
// baseline measured in the same run:
//   1. IOCTL_CHECK_PASSWORD after the first accepted one, against a bare
//      Unix-socket ping-pong of the same request and answer sizes;
//   2. 1,000 IOCTL_ADD_ITEM of existing files, list-file rewrites included,
//      against 1,000 bare round trips of the same sizes.
#include "DaemonSandbox.h"
#include "DeviceClient.h"
#include "support/Timing.h"

#include "platform/SocketIo.h"
#include "protocol/ControlCodes.h"
#include "protocol/DeviceFrames.h"
#include "protocol/ItemRecords.h"
#include "protocol/PasswordTransform.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <csignal>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A server process that answers every request frame with an empty answer
// and does nothing else: the floor under any daemon request. It is a process
// of its own, as the daemon is, so both pay the same wake-ups.
class EchoServer {
public:
    explicit EchoServer(const std::filesystem::path& path)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        const int listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::bind(listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(listenFd, 4) != 0)
            throw std::runtime_error("cannot listen for the baseline");
        m_pid = ::fork();
        if (m_pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            Serve(listenFd);
            ::_exit(0);
        }
        ::close(listenFd);
        if (m_pid < 0)
            throw std::runtime_error("cannot fork the baseline");
    }
    EchoServer(const EchoServer&) = delete;
    EchoServer& operator=(const EchoServer&) = delete;
    ~EchoServer()
    {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }

private:
    static void Serve(int listenFd)
    {
        const int fd = ::accept(listenFd, nullptr, nullptr);
        if (fd < 0)
            return;
        std::vector<std::uint8_t> input;
        std::uint8_t header[kRequestHeaderSize];
        const auto answer = EncodeAnswer(1, {});
        while (ReadExactly(fd, header, sizeof(header))) {
            input.resize(ReadU32(header + 4));
            if (!ReadExactly(fd, input.data(), input.size()) || !WriteAll(fd, answer.data(), answer.size()))
                break;
        }
    }

    pid_t m_pid = -1;
};


void Report(const char* name, int count, double measured, double baseline, const char* goal)
{
    std::printf("%-44s %9.2f us/op  baseline %7.2f us/op  ratio %6.2fx  (%s)\n", name, measured / count * 1e6,
                baseline / count * 1e6, measured / baseline, goal);
}


void BenchCheckPassword(DaemonSandbox& sandbox, const std::string& password)
{
    constexpr int kRoundTrips = 20000;
    DeviceClient daemon;
    Require(daemon.Connect(sandbox.SocketPath()), "cannot connect to ostreld");
    Require(daemon.SendText(IOCTL_CHECK_PASSWORD, password), "the first check was refused");
    const auto input = TextWithNul(password);

    EchoServer echo(sandbox.Root() / "echo.sock");
    DeviceClient bare;
    Require(bare.Connect(sandbox.Root() / "echo.sock"), "cannot connect to the baseline");

    double baseline = 1e9;
    double measured = 1e9;
    // Alternating runs, so that both see the same state of the machine.
    for (int run = 0; run < 5; ++run) {
        baseline = std::min(baseline, SecondsFor([&] {
            for (int i = 0; i < kRoundTrips; ++i)
                bare.Call(IOCTL_CHECK_PASSWORD, input, 0);
        }));
        measured = std::min(measured, SecondsFor([&] {
            for (int i = 0; i < kRoundTrips; ++i)
                Require(daemon.Call(IOCTL_CHECK_PASSWORD, input, 0).result != 0, "a check was refused");
        }));
    }
    Report("IOCTL_CHECK_PASSWORD round trip", kRoundTrips, measured, baseline, "goal: at most 3x");
}

void BenchAddItems(DaemonSandbox& sandbox, const std::string& password)
{
    constexpr int kItems = 1000;
    std::vector<std::vector<std::uint8_t>> records;
    for (int i = 0; i < kItems; ++i) {
        const std::string name = "item" + std::to_string(i) + ".txt";
        WriteTestFile(sandbox.DriveC() / "bench" / name, "x");
        records.push_back(TextWithNul(FormatAddRecord("C:\\bench\\" + name, password, WriteFile)));
    }
    DeviceClient daemon;
    Require(daemon.Connect(sandbox.SocketPath()), "cannot connect to ostreld");
    Require(daemon.SendText(IOCTL_CHECK_PASSWORD, password), "the first check was refused");

    EchoServer echo(sandbox.Root() / "echo-add.sock");
    DeviceClient bare;
    Require(bare.Connect(sandbox.Root() / "echo-add.sock"), "cannot connect to the baseline");

    const double baseline = SecondsFor([&] {
        for (const auto& record : records)
            bare.Call(IOCTL_ADD_ITEM, record, 0);
    });
    const double measured = SecondsFor([&] {
        for (const auto& record : records)
            Require(daemon.Call(IOCTL_ADD_ITEM, record, 0).result != 0, "an add was refused");
    });
    Report("1,000 IOCTL_ADD_ITEM, list rewrites included", kItems, measured, baseline, "reported");
}

} // namespace

int main()
{
    try {
        DaemonSandbox sandbox;
        Require(sandbox.SetPassword("bench") == 0, "ostreld passwd failed");
        sandbox.Start();
        const std::string password = ScramblePassword("bench");
        BenchCheckPassword(sandbox, password);
        // Every accepted add is enforced on disk, which needs root.
        if (::geteuid() == 0)
            BenchAddItems(sandbox, password);
        else
            std::printf("1,000 IOCTL_ADD_ITEM: skipped, needs root (ostreld sets the immutable attribute, "
                        "CAP_LINUX_IMMUTABLE)\n");
        std::printf("data folder on %s\n", sandbox.DataFolder().parent_path().c_str());
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_daemon: %s\n", error.what());
        return 1;
    }
}
