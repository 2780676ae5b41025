#include "CtlProcess.h"

#include "support/RunProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <csignal>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

extern char** environ;

namespace {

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
    if (input.empty()) {
        ::close(inFd);
        inFd = -1;
    }
    std::vector<pollfd> fds{{outFd, POLLIN, 0}, {errFd, POLLIN, 0}, {inFd, POLLOUT, 0}};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while ((fds[0].fd >= 0 || fds[1].fd >= 0) && std::chrono::steady_clock::now() < deadline) {
        if (::poll(fds.data(), fds.size(), 1000) <= 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[65536];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof(buffer));
            if (n <= 0) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
            } else {
                (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
            }
        }
        if (fds[2].fd >= 0 && fds[2].revents != 0) {
            const ssize_t n = ::write(fds[2].fd, input.data() + written, input.size() - written);
            written += n > 0 ? static_cast<std::size_t>(n) : input.size();
            if (written >= input.size()) {
                ::close(fds[2].fd);
                fds[2].fd = -1;
            }
        }
    }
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
    return RunInSysroot(sysroot, std::move(argumentTexts), input);
}

CtlResult RunInSysroot(const std::filesystem::path& sysroot, std::vector<std::string> argumentTexts,
                       const std::string& input)
{
    std::vector<std::string> environmentTexts = SandboxEnvironment(sysroot);
    auto argv = PointersTo(argumentTexts);
    auto envp = PointersTo(environmentTexts);
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot create pipes");
    const pid_t pid = ::fork();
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
    result.status = WaitForExit(pid, std::chrono::seconds(60));
    return result;
}
