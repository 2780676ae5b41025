#pragma once

#include <sys/types.h>

#include <chrono>
#include <mutex>
#include <unordered_map>

// Slows down guessing: after a few wrong passwords in a row from one user,
// each further wrong answer is held back, longer each time up to a ceiling.
// A right password clears that user's count.
class FailureThrottle {
public:
    static constexpr unsigned kFreeFailures = 3;
    static constexpr std::chrono::milliseconds kFirstDelay{250};
    static constexpr std::chrono::milliseconds kMaxDelay{4000};

    // Counts a wrong password and returns how long its answer waits.
    std::chrono::milliseconds RecordFailure(uid_t uid);
    void RecordSuccess(uid_t uid);

private:
    std::mutex m_mutex;
    std::unordered_map<uid_t, unsigned> m_failuresInRow;
};
