/*
 * Forks test children that run under another uid, and gives processes a one-shot pipe signal for
 * one side to wait on the other with a timeout.
 */
#include "OtherUser.h"

#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

pid_t ForkAsUser(uid_t uid, const std::function<int()>& body)
{
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, the death signal would never come, so the child
    // leaves with 127.
    if (::getppid() != parent)
        ::_exit(127);
    const rlimit files{4096, 4096};
    ::setrlimit(RLIMIT_NOFILE, &files);
    // Groups and gid are set before the uid, because after setresuid the child could no longer
    // change them. Any failure exits with 126.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0)
        ::_exit(126);
    ::_exit(body());
}

Signal::Signal()
{
    if (::pipe2(m_fds, O_CLOEXEC) != 0)
        m_fds[0] = m_fds[1] = -1;
}

Signal::~Signal()
{
    for (const int fd : m_fds)
        if (fd >= 0)
            ::close(fd);
}

void Signal::Raise()
{
    const char byte = 1;
    if (::write(m_fds[1], &byte, 1) != 1) {
        // The waiter is gone; nobody to tell.
    }
}

bool Signal::WaitFor(std::chrono::milliseconds limit)
{
    pollfd entry{m_fds[0], POLLIN, 0};
    // A timeout or poll error gives false; each byte written by Raise satisfies one WaitFor.
    if (::poll(&entry, 1, static_cast<int>(limit.count())) <= 0)
        return false;
    char byte = 0;
    return ::read(m_fds[0], &byte, 1) == 1;
}
