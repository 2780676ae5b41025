#pragma once

#include <chrono>
#include <cstdint>

// Lets at most a few log lines through each second and counts the rest, so
// that a loop of denied or tampering processes cannot flood the log or the
// store. Used from one thread.
class LogRateLimit {
public:
    static constexpr int kLinesPerSecond = 20;

    // True when one more line may be written now. When a new second begins,
    // `heldBack` is set to how many lines the second before held back (0 if
    // none), for one summing-up line.
    bool Admit(std::uint64_t& heldBack)
    {
        heldBack = 0;
        const auto now = std::chrono::steady_clock::now();
        if (now - m_windowStart >= std::chrono::seconds(1)) {
            heldBack = m_heldBack;
            m_windowStart = now;
            m_lines = 0;
            m_heldBack = 0;
        }
        if (m_lines >= kLinesPerSecond) {
            ++m_heldBack;
            return false;
        }
        ++m_lines;
        return true;
    }

private:
    std::chrono::steady_clock::time_point m_windowStart{};
    int m_lines = 0;
    std::uint64_t m_heldBack = 0;
};
