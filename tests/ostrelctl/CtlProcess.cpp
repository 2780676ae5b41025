/*
 * Starts the control program, or any other program, as a child with its standard streams on pipes
 * and a sysroot variable set. RunCtl puts the program path first and passes to RunInSysroot, which
 * builds argv and envp, forks, execs, exchanges data over poll until both outputs end or a minute
 * passes, and then waits for the exit status with WaitForExit. RunningCtl instead keeps the child
 * running: it writes the input once and closes standard input, then ReadLine buffers the output
 * and hands it out a line at a time. Its destructor kills and reaps the child if Wait has not
 * already done so.
 */
#include "CtlProcess.h"

#include "support/RunProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <csignal>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <sys/wait.h>

extern char** environ;

namespace {

// Copies every variable except an existing OSTREL_SYSROOT and then appends the new one, so the
// child sees exactly one.
std::vector<std::string> SandboxEnvironment(const std::filesystem::path& sysroot)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        if (!text.starts_with("OSTREL_SYSROOT="))
            environment.push_back(text);
    }
    environment.push_back("OSTREL_SYSROOT=" + sysroot.string());
    return environment;
}

// The pointers point into the strings' own buffers, so they stay valid only while texts is alive
// and unchanged; the trailing null ends the array as execve requires.
std::vector<char*> PointersTo(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (auto& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Writes the input and reads both outputs at once, so that a large list
// never blocks the child on a full pipe.
void Exchange(int inFd, int outFd, int errFd, const std::string& input, CtlResult& result)
{
    std::size_t written = 0;
    // With nothing to send, standard input is closed at once so the child reads end of file; poll
    // skips an entry whose descriptor is negative.
    if (input.empty()) {
        ::close(inFd);
        inFd = -1;
    }
    std::vector<pollfd> fds{{outFd, POLLIN, 0}, {errFd, POLLIN, 0}, {inFd, POLLOUT, 0}};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    // Only the two outputs keep the loop going; it ends when both have closed or the minute has
    // passed.
    while ((fds[0].fd >= 0 || fds[1].fd >= 0) && std::chrono::steady_clock::now() < deadline) {
        // The one-second poll timeout lets the deadline be checked even when the child is silent;
        // a timeout or error just loops again.
        if (::poll(fds.data(), fds.size(), 1000) <= 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[65536];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof(buffer));
            // End of file or a read error closes that output; a hang-up with no data also arrives
            // here, since read then returns 0.
            if (n <= 0) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
            } else {
                (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
            }
        }
        if (fds[2].fd >= 0 && fds[2].revents != 0) {
            const ssize_t n = ::write(fds[2].fd, input.data() + written, input.size() - written);
            // A failed write, such as when the child has already quit, counts as sending
            // everything, so standard input gets closed instead of retried.
            written += n > 0 ? static_cast<std::size_t>(n) : input.size();
            if (written >= input.size()) {
                ::close(fds[2].fd);
                fds[2].fd = -1;
            }
        }
    }
    // After a timeout, any descriptor still open is closed here.
    for (const pollfd& fd : fds) {
        if (fd.fd >= 0)
            ::close(fd.fd);
    }
}

} // namespace

CtlResult RunCtl(const std::filesystem::path& sysroot, const std::vector<std::string>& arguments,
                 const std::string& input)
{
    std::vector<std::string> argumentTexts{OSTRELCTL_PATH};
    argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
    // The first argument is the compile-time program path.
    return RunInSysroot(sysroot, std::move(argumentTexts), input);
}

CtlResult RunInSysroot(const std::filesystem::path& sysroot, std::vector<std::string> argumentTexts,
                       const std::string& input)
{
    // argv and envp are prepared before fork, so the child has only to redirect and exec. The
    // pipes are close-on-exec, so the original ends vanish at exec, while the dup2 copies on 0, 1
    // and 2 stay. The parent closes the child's ends so end of file arrives when the child exits,
    // and it ignores SIGPIPE so a write to a child that has quit returns an error instead of
    // ending the test.
    std::vector<std::string> environmentTexts = SandboxEnvironment(sysroot);
    auto argv = PointersTo(argumentTexts);
    auto envp = PointersTo(environmentTexts);
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot create pipes");
    const pid_t pid = ::fork();
    // The child gets SIGKILL if the test process dies; exit code 127 reports a failed exec.
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    ::signal(SIGPIPE, SIG_IGN);
    CtlResult result;
    Exchange(in[1], out[0], err[0], input, result);
    // Reaped only after both outputs have closed or the exchange timed out.
    result.status = WaitForExit(pid, std::chrono::seconds(60));
    return result;
}

RunningCtl::RunningCtl(const std::filesystem::path& sysroot, const std::vector<std::string>& arguments,
                       const std::string& input)
{
    std::vector<std::string> argumentTexts{OSTRELCTL_PATH};
    argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environmentTexts = SandboxEnvironment(sysroot);
    auto argv = PointersTo(argumentTexts);
    auto envp = PointersTo(environmentTexts);
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot create pipes");
    // Same start as RunInSysroot, but standard error is not redirected, so the child writes it to
    // the test's own.
    m_pid = ::fork();
    if (m_pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::signal(SIGPIPE, SIG_IGN);
    // The whole input goes out in one blocking write, and a short write throws; standard input is
    // then closed so the child sees its end.
    if (::write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size()))
        throw std::runtime_error("cannot write the input");
    ::close(in[1]);
    m_outFd = out[0];
}

RunningCtl::~RunningCtl()
{
    // The output closes first; WNOHANG returning 0 means the child still runs, so it is killed and
    // reaped. After Wait, m_pid is -1 and this is skipped.
    CloseOutput();
    if (m_pid > 0 && ::waitpid(m_pid, nullptr, WNOHANG) == 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

std::string RunningCtl::ReadLine(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Reads until the buffer holds a newline or the output has closed; each poll gets only the
    // time still left.
    while (m_buffer.find('\n') == std::string::npos && m_outFd >= 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd entry{m_outFd, POLLIN, 0};
        // A timeout, end of file or a read error returns empty and keeps any partial text for the
        // next call.
        if (left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) <= 0)
            return {};
        char chunk[4096];
        const ssize_t n = ::read(m_outFd, chunk, sizeof(chunk));
        if (n <= 0)
            return {};
        m_buffer.append(chunk, static_cast<std::size_t>(n));
    }
    const std::size_t end = m_buffer.find('\n');
    if (end == std::string::npos)
        return {};
    // Hands out one line and keeps the rest; e.g. a buffer "a\nb" returns "a" and keeps "b".
    std::string line = m_buffer.substr(0, end);
    m_buffer.erase(0, end + 1);
    return line;
}

void RunningCtl::CloseOutput()
{
    // Safe to call twice, since the descriptor is set to -1 after closing.
    if (m_outFd >= 0)
        ::close(m_outFd);
    m_outFd = -1;
}

int RunningCtl::Wait(std::chrono::milliseconds timeout)
{
    const int status = WaitForExit(m_pid, timeout);
    // With the pid cleared, the destructor neither kills nor waits again.
    m_pid = -1;
    return status;
}
