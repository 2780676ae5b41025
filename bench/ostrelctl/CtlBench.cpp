// ostrelctl against the real ostreld holding 100,000 items (write-protected
// files, each enforced on disk):
// - `ostrelctl list --json` against `cat` of the daemon's list files, the
//   same items as plain text (aim: at most 3x);
// - `ostrelctl apply` of an unchanged 10,000-item policy against
//   `ostrelctl status`, both a password check and one item query.
// Medians of several runs of each, measured in the same run; what filling the
// daemon costs is printed too. Needs root; without it, it says so and ends.
#include "DaemonSandbox.h"
#include "DeviceClient.h"
#include "support/Timing.h"

#include "protocol/ControlCodes.h"
#include "protocol/ItemRecords.h"
#include "protocol/ItemCategory.h"
#include "protocol/PasswordTransform.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kItems = 100'000;
constexpr int kFilesPerFolder = 1'000;
constexpr int kPolicyItems = 10'000;
constexpr int kRuns = 7;

std::string FolderOf(int index)
{
    return "items\\f" + std::to_string(index / kFilesPerFolder);
}

std::string NameOf(int index)
{
    return "i" + std::to_string(index);
}

// Runs a program with standard input from a file (or /dev/null) and its
// output discarded; its exit status.
int RunQuiet(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
             const std::string& input = "/dev/null")
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& entry : environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    Require(spawned == 0, "cannot start " + arguments[0]);
    int status = -1;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double MedianSecondsOf(const std::function<void()>& work)
{
    std::vector<double> runs;
    for (int run = 0; run < kRuns; ++run)
        runs.push_back(SecondsFor(work));
    return Median(runs);
}

void PrintRatio(const char* what, double measured, double baseline, const char* goal)
{
    std::printf("%-58s %9.1f ms  baseline %9.1f ms  ratio %5.2fx  (%s)\n", what, measured * 1e3, baseline * 1e3,
                measured / baseline, goal);
}

bool IsImmutable(const fs::path& file)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    const bool read = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (fd >= 0)
        ::close(fd);
    return read && (flags & FS_IMMUTABLE_FL) != 0;
}

class CtlBench {
public:
    // Inserts the items straight into the daemon's store while it is stopped.
    void StoreItems() const
    {
        sqlite3* db = nullptr;
        const fs::path store = m_sandbox.DataFolder() / "private" / "ostreld.db";
        Require(sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK,
                "cannot open the daemon's store");
        sqlite3_stmt* insert = nullptr;
        bool ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK &&
                  sqlite3_prepare_v2(db, "INSERT INTO items (category, path, state) VALUES (?1, ?2, 0)", -1, &insert,
                                     nullptr) == SQLITE_OK;
        for (int i = 0; ok && i < kItems; ++i) {
            const std::string path = "C:\\" + FolderOf(i) + "\\" + NameOf(i);
            sqlite3_bind_int(insert, 1, WriteFile);
            sqlite3_bind_text(insert, 2, path.c_str(), -1, SQLITE_TRANSIENT);
            ok = sqlite3_step(insert) == SQLITE_DONE && sqlite3_reset(insert) == SQLITE_OK;
        }
        sqlite3_finalize(insert);
        ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(db);
        Require(ok, "cannot store the items");
    }

    CtlBench()
    {
        Require(m_sandbox.SetPassword("bench") == 0, "ostreld passwd failed");
        m_password = ScramblePassword("bench");
        m_passwordFile = (m_sandbox.Root() / "password").string();
        std::ofstream(m_passwordFile) << "bench\n";
        m_environment = {"OSTREL_SYSROOT=" + m_sandbox.Sysroot().string(), "PATH=/usr/bin:/bin"};
    }

    // 100,000 files, stored as write-protected file items in the daemon's
    // store in one transaction before it starts: adding them one request
    // at a time rewrites the list file with each add and would take most
    // of an hour. The daemon then enforces every one of them as it starts
    // (each file made immutable), and a few adds through requests give the
    // cost of one.
    void Fill()
    {
        const double making = SecondsFor([&] {
            for (int i = 0; i < kItems; ++i) {
                const fs::path folder = m_sandbox.DriveC() / "items" / ("f" + std::to_string(i / kFilesPerFolder));
                if (i % kFilesPerFolder == 0)
                    fs::create_directories(folder);
                const int fd = ::open((folder / NameOf(i)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                Require(fd >= 0, "cannot create the files");
                ::close(fd);
            }
        });
        const double storing = SecondsFor([&] { StoreItems(); });
        const double starting = SecondsFor([&] { m_sandbox.Start(std::chrono::seconds(1800)); });
        Require(m_client.Connect(m_sandbox.SocketPath()), "cannot connect to ostreld");
        Require(m_client.SendText(IOCTL_CHECK_PASSWORD, m_password), "the password was refused");
        constexpr int kAdds = 200;
        for (int i = 0; i < kAdds; ++i)
            WriteTestFile(m_sandbox.DriveC() / "added" / NameOf(i), "");
        const double adding = SecondsFor([&] {
            for (int i = 0; i < kAdds; ++i)
                Require(m_client.SendText(IOCTL_ADD_ITEM,
                                          FormatAddRecord("C:\\added\\" + NameOf(i), m_password, WriteFile)),
                        "an add was refused");
        });
        const bool enforced = IsImmutable(m_sandbox.DriveC() / "items" / "f99" / NameOf(kItems - 1));
        std::printf("%d files made in %.1f s, stored as items in %.1f s; ostreld enforced all of them at its start "
                    "in %.1f s (%.0f us an item; last file immutable: %s); %d more added by request at %.1f ms "
                    "each with %d items held\n",
                    kItems, making, storing, starting, starting * 1e6 / kItems, enforced ? "yes" : "NO", kAdds,
                    adding * 1e3 / kAdds, kItems);
        Require(enforced, "the daemon did not protect the stored items");
    }

    int Ctl(const std::vector<std::string>& arguments) const
    {
        std::vector<std::string> command{OSTRELCTL_PATH, "--password-file", m_passwordFile};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return RunQuiet(command, m_environment);
    }

    void BenchList() const
    {
        std::vector<std::string> cat{"/bin/cat"};
        for (const auto& entry : fs::directory_iterator(m_sandbox.DataFolder()))
            if (entry.is_regular_file())
                cat.push_back(entry.path().string());
        Require(cat.size() > 1, "the daemon wrote no list files");
        Require(Ctl({"list", "--json"}) == 0, "ostrelctl list --json failed");
        const double list = MedianSecondsOf([&] { Ctl({"list", "--json"}); });
        const double plain = MedianSecondsOf([&] { RunQuiet(cat, m_environment); });
        PrintRatio("ostrelctl list --json, 100,000 items / cat of the list files", list, plain, "aim: at most 3x");
    }

    void BenchApply() const
    {
        const std::string policy = (m_sandbox.Root() / "policy").string();
        {
            std::ofstream out(policy);
            for (int i = 0; i < kPolicyItems; ++i)
                out << "write protected C:\\" << FolderOf(i) << "\\" << NameOf(i) << "\n";
        }
        Require(Ctl({"apply", policy}) == 0, "ostrelctl apply of the unchanged policy failed");
        Require(Ctl({"status"}) == 0, "ostrelctl status failed");
        const double apply = MedianSecondsOf([&] { Ctl({"apply", policy}); });
        const double status = MedianSecondsOf([&] { Ctl({"status"}); });
        PrintRatio("ostrelctl apply, unchanged 10,000-item policy / status", apply, status, "reported");
    }

private:
    DaemonSandbox m_sandbox;
    DeviceClient m_client;
    std::string m_password;
    std::string m_passwordFile;
    std::vector<std::string> m_environment;
};

} // namespace

int main()
{
    if (::geteuid() != 0) {
        std::puts("bench_ostrelctl: needs root (the daemon enforces every item on disk); skipped");
        return 0;
    }
    try {
        CtlBench bench;
        bench.Fill();
        bench.BenchList();
        bench.BenchApply();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_ostrelctl: %s\n", error.what());
        return 1;
    }
    return 0;
}
