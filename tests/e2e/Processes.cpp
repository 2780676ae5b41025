/*
 * Starts and supervises child processes for the end-to-end test. Child and RunCapture both fork
 * and hand the child to StartInChild. StartInChild puts the child in a new process group and ties
 * its life to the parent with a death signal. It then redirects the standard streams, drops to the
 * requested group and user, and execs the program with exactly the given environment. Child keeps
 * the pid and, once reaped, the decoded status, which Running, WaitExit and Kill share. RunCapture
 * reads the child's output through a pipe until end of file or the deadline, then reaps it or
 * kills it.
 */
#include "e2e/Processes.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Builds an argv-style array: one pointer into each string's buffer, then a terminating null. The
// pointers stay valid only while `texts` lives unchanged, and the vector must be non-const so that
// data() yields char*.
std::vector<char*> PointersTo(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (auto& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Maps a wait status to a shell-style code: the exit code for a normal exit, else 128 plus the
// signal, so SIGKILL gives 137.
int DecodeStatus(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// In the child: the settings, then exec; never returns.
[[noreturn]] void StartInChild(const ChildOptions& options, pid_t parent, int outputFd, bool withErrors = false)
{
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The death signal is armed only after fork. If the parent died in between, the child was
    // reparented and getppid differs, so the child exits instead of running unsupervised.
    if (::getppid() != parent)
        ::_exit(127);
    // /dev/null is always standard input, and it receives any stream that is neither captured nor
    // logged.
    const int devNull = ::open("/dev/null", O_RDWR);
    ::dup2(devNull, STDIN_FILENO);
    if (outputFd >= 0) {
        // Captured output: standard output to the pipe, errors too or dropped.
        ::dup2(outputFd, STDOUT_FILENO);
        ::dup2(withErrors ? outputFd : devNull, STDERR_FILENO);
    } else {
        // The log is opened for appending, so runs that share one file keep the earlier output. An
        // empty or unopenable log falls back to /dev/null.
        int log = options.logFile.empty() ? -1
                                          : ::open(options.logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (log < 0)
            log = devNull;
        ::dup2(log, STDOUT_FILENO);
        ::dup2(log, STDERR_FILENO);
    }
    // Supplementary groups are cleared and the group is set before setuid, because after giving up
    // root the process could no longer change them. Exit code 126 marks an identity failure, 124 a
    // descriptor failure, 125 a failed chdir and 127 a failed exec.
    if (options.gid && (::setgroups(0, nullptr) != 0 || ::setgid(*options.gid) != 0))
        ::_exit(126);
    if (options.uid && ::setuid(*options.uid) != 0)
        ::_exit(126);
    if (options.inheritedFd >= 0 && ::fcntl(options.inheritedFd, F_SETFD, 0) != 0)
        ::_exit(124);
    if (!options.workingDirectory.empty() && ::chdir(options.workingDirectory.c_str()) != 0)
        ::_exit(125);
    // execve does not search PATH, so argv[0] must be a usable path, such as one returned by
    // FindProgram.
    std::vector<std::string> arguments = options.arguments;
    std::vector<std::string> environment = options.environment;
    auto argv = PointersTo(arguments);
    auto envp = PointersTo(environment);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
}

} // namespace

// A failed fork leaves m_pid negative, and every m_pid <= 0 check then treats the object as owning
// no process.
Child::Child(const ChildOptions& options)
{
    const pid_t parent = ::getpid();
    m_pid = ::fork();
    if (m_pid == 0)
        StartInChild(options, parent, -1);
}

// The source's pid becomes -1, so its destructor kills nothing.
Child::Child(Child&& other) noexcept : m_pid(other.m_pid), m_status(other.m_status)
{
    other.m_pid = -1;
}

// Kills and reaps any process this object already owns before taking over the other one.
Child& Child::operator=(Child&& other) noexcept
{
    if (this != &other) {
        Kill();
        m_pid = other.m_pid;
        m_status = other.m_status;
        other.m_pid = -1;
    }
    return *this;
}

Child::~Child()
{
    Kill();
}

// Non-blocking reap. Once waitpid collects the child, its decoded status is cached, and later
// calls answer from the cache without calling waitpid again.
bool Child::Running()
{
    if (m_pid <= 0 || m_status)
        return false;
    int status = 0;
    if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_status = DecodeStatus(status);
        return false;
    }
    return true;
}

// Signals the process group (negative pid) as well as the leader, so descendants still in the
// group stop too. After a three-second grace period, SIGKILL follows, and a blocking waitpid,
// retried on EINTR, reaps the child. Dropping the pid makes later calls do nothing.
void Child::Kill()
{
    if (m_pid <= 0)
        return;
    if (!m_status) {
        ::kill(-m_pid, SIGTERM);
        ::kill(m_pid, SIGTERM);
        if (!WaitExit(std::chrono::seconds(3))) {
            ::kill(-m_pid, SIGKILL);
            ::kill(m_pid, SIGKILL);
            int status = 0;
            while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    m_pid = -1;
}

// Polls Running every 20 ms. A zero timeout returns nothing without checking at all.
std::optional<int> Child::WaitExit(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!Running())
            return m_status;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
}

// O_CLOEXEC keeps both pipe ends out of the program, except the copy that dup2 installs as its
// output. The parent closes its write end, so read returns 0 once every writer has closed. A poll
// timeout or an interruption only rechecks the time.
RunResult RunCapture(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                     std::chrono::milliseconds timeout, bool withErrors)
{
    RunResult result;
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return result;
    ChildOptions options;
    options.arguments = arguments;
    options.environment = environment;
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0)
        StartInChild(options, parent, pipeFds[1], withErrors);
    ::close(pipeFds[1]);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool open = true;
    while (open) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd entry{pipeFds[0], POLLIN, 0};
        if (::poll(&entry, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char buffer[4096];
        const ssize_t got = ::read(pipeFds[0], buffer, sizeof(buffer));
        if (got <= 0)
            open = false;
        else
            result.output.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeFds[0]);
    // The exit gets whatever time is left. For example, a 2000 ms timeout with output closing at
    // 1500 ms leaves 500 ms. Past the deadline, the group is killed and reaped, and the status is
    // -1.
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            result.status = DecodeStatus(status);
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    result.status = -1;
    return result;
}

// Checks the PATH folders in order, then /usr/sbin, /sbin and /usr/local/bin. For "a:b" the loop
// sees "a", then "b" ending at the string's size, then stops. An empty field gives a bare name
// with no parent, which is skipped, so the current folder is never searched.
std::filesystem::path FindProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    folders += ":/usr/sbin:/sbin:/usr/local/bin";
    std::size_t start = 0;
    while (start <= folders.size()) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const std::filesystem::path candidate = std::filesystem::path(folders.substr(start, end - start)) / name;
        if (!candidate.parent_path().empty() && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}
