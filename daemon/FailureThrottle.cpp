/*
 * Keeps per-uid counts of wrong passwords in a row, and a per-uid turn mutex, both behind one map
 * mutex. TakeTurn makes the checks of a uid with failures run one at a time, and RecordFailure
 * turns the count into a doubling delay.
 */
#include "daemon/FailureThrottle.h"

#include <algorithm>

std::unique_lock<std::mutex> FailureThrottle::TakeTurn(uid_t uid)
{
    // The pointer stays valid after m_mutex is released, because unordered_map nodes do not move
    // and m_turns is never erased. The turn is awaited outside m_mutex, so other uids are not held
    // up in the meantime.
    std::mutex* turn = nullptr;
    {
        std::lock_guard lock(m_mutex);
        if (!m_failuresInRow.contains(uid))
            return {};
        turn = &m_turns[uid];
    }
    return std::unique_lock(*turn);
}

std::chrono::milliseconds FailureThrottle::RecordFailure(uid_t uid)
{
    std::lock_guard lock(m_mutex);
    const unsigned failures = ++m_failuresInRow[uid];
    if (failures <= kFreeFailures)
        return std::chrono::milliseconds{0};
    // With kFreeFailures at 3, the 4th failure in a row waits 250 ms, the 5th 500, the 6th 1000,
    // the 7th 2000, and the 8th and later 4000. The shift stops at 8 doublings, and kMaxDelay caps
    // the result.
    const unsigned doublings = std::min(failures - kFreeFailures - 1, 8u);
    return std::min(kFirstDelay * (1u << doublings), kMaxDelay);
}

void FailureThrottle::RecordSuccess(uid_t uid)
{
    std::lock_guard lock(m_mutex);
    m_failuresInRow.erase(uid);
}

std::chrono::milliseconds FailureThrottle::RecordFailures(uid_t uid, unsigned count)
{
    std::chrono::milliseconds total{0};
    // Five failures on a fresh count add up to 0+0+0+250+500 = 750 ms.
    for (unsigned i = 0; i < count; ++i)
        total += RecordFailure(uid);
    return total;
}
