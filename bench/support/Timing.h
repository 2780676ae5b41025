#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

// The small timing helpers of the benchmarks that time whole runs by hand.

inline double SecondsFor(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Ends the benchmark with a message when its set-up failed.
inline void Require(bool ok, const std::string& what)
{
    if (!ok)
        throw std::runtime_error(what);
}
