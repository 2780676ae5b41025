#pragma once

#include <sys/types.h>

#include <chrono>
#include <mutex>
#include <unordered_map>

// Slows down guessing: after a few wrong passwords in a row from one user,
// each further wrong answer is held back, longer each time up to a ceiling.
// A right password clears that user's count. The count and the wait belong
// to the uid, not to a connection: once a uid gave a wrong password, its
// checks take turns, one at a time across all of its connections, and a
// wrong answer is held back while its turn is still held, so that opening
// more connections guesses no faster. A uid without wrong answers does not
// take turns, so one of its requests busy with a big tree holds up no other.
class FailureThrottle {
public:
    static constexpr unsigned kFreeFailures = 3;
    static constexpr std::chrono::milliseconds kFirstDelay{250};
    static constexpr std::chrono::milliseconds kMaxDelay{4000};

    // Waits for the uid's turn to have a password checked, when it has
    // wrong answers in a row; the turn lasts as long as the lock returned
    // (an empty lock when no turn is needed).
    std::unique_lock<std::mutex> TakeTurn(uid_t uid);
    // Counts a wrong password and returns how long its answer waits.
    std::chrono::milliseconds RecordFailure(uid_t uid);
    // Counts several wrong passwords of one request, each as if it came
    // alone, and returns the sum of their waits.
    std::chrono::milliseconds RecordFailures(uid_t uid, unsigned count);
    void RecordSuccess(uid_t uid);

private:
    std::mutex m_mutex;
    std::unordered_map<uid_t, unsigned> m_failuresInRow;
    // One per uid that ever asked, never erased: nodes stay where they are.
    std::unordered_map<uid_t, std::mutex> m_turns;
};
