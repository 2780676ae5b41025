#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

// A loop's sign of life: the loop beats it each time round, even when it has
// nothing to do (its waits end after kIdlePeriod at the latest), so that a
// watcher can tell a loop that is idle from one that hangs.
class Heartbeat {
public:
    static constexpr std::chrono::milliseconds kIdlePeriod{1000};

    void Beat() { m_beats.fetch_add(1, std::memory_order_relaxed); }
    std::uint64_t Beats() const { return m_beats.load(std::memory_order_relaxed); }

private:
    std::atomic<std::uint64_t> m_beats{0};
};
