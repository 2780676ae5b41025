#pragma once

#include <functional>
#include <sys/types.h>

// A process other than this one (whose own events a guard in this process
// ignores) that does one thing and then stays alive until it is let go, so
// that what is read of it in /proc is still there. It ends itself after 30 s.
class HeldChild {
public:
    explicit HeldChild(const std::function<int()>& operation);
    HeldChild(const HeldChild&) = delete;
    HeldChild& operator=(const HeldChild&) = delete;
    // Lets it go and reaps it.
    ~HeldChild();

    pid_t Pid() const { return m_pid; }
    // 0 when the operation succeeded, else its errno; -1 when it never said.
    int Result() const { return m_done ? m_result : -1; }

private:
    pid_t m_pid = -1;
    int m_hold = -1;
    int m_result = -1;
    bool m_done = false;
};
