#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>

// Uids no account owns: a hostile local user and the program's owner.
constexpr uid_t kHostileUid = 65534;
constexpr uid_t kOwnerUid = 65533;

// Runs the body in a child process that acts as the uid (and a group of the
// same number, no supplementary groups), with room for many descriptors. The
// child dies with the test process; its exit status is the body's result.
pid_t ForkAsUser(uid_t uid, const std::function<int()>& body);

// A pipe that one side waits on for the other's word, with a timeout.
class Signal {
public:
    Signal();
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;
    ~Signal();

    void Raise();
    bool WaitFor(std::chrono::milliseconds limit);

private:
    int m_fds[2] = {-1, -1};
};
