#pragma once

#include "daemon/enforce/FanotifyGuard.h"

#include <chrono>
#include <cstdint>

// Writes denied opens to the log, at most a few lines a second: a program
// that retries a protected file in a loop must not flood the journal (nor
// keep a processor busy writing it). Denials beyond the limit are counted
// and reported in one line when the next second begins. Called from one
// thread only (the fanotify guard's reporting thread).
class DenialLog {
public:
    static constexpr int kLinesPerSecond = 20;

    void Report(const DeniedOpen& denial);

private:
    std::chrono::steady_clock::time_point m_windowStart{};
    int m_lines = 0;
    std::uint64_t m_unreported = 0;
};
