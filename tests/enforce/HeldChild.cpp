/*
 * Forks a child that runs the operation, sends its result over one pipe, then blocks reading a
 * second pipe whose write end the parent keeps open. The destructor closes that end, kills the
 * child and reaps it.
 */
#include "HeldChild.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

HeldChild::HeldChild(const std::function<int()>& operation)
{
    int result[2];
    int hold[2];
    if (::pipe2(result, O_CLOEXEC) != 0)
        return;
    if (::pipe2(hold, O_CLOEXEC) != 0) {
        ::close(result[0]);
        ::close(result[1]);
        return;
    }
    m_pid = ::fork();
    if (m_pid == 0) {
        ::alarm(30);
        const int error = operation();
        (void)!::write(result[1], &error, sizeof(error));
        char byte = 0;
        (void)!::read(hold[0], &byte, 1);
        ::_exit(0);
    }
    ::close(result[1]);
    ::close(hold[0]);
    m_hold = hold[1];
    // If no answer arrives within 10 s, or the read is short, m_done stays false and Result()
    // reports -1.
    pollfd wait{result[0], POLLIN, 0};
    if (m_pid > 0 && ::poll(&wait, 1, 10'000) == 1 &&
        ::read(result[0], &m_result, sizeof(m_result)) == static_cast<ssize_t>(sizeof(m_result)))
        m_done = true;
    ::close(result[0]);
}

HeldChild::~HeldChild()
{
    if (m_hold >= 0)
        ::close(m_hold);
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}
