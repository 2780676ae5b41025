#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

// The usual console output, keeping beside it the median real time of each
// benchmark, so that a run can print one benchmark as a ratio of another.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.aggregate_name == "median")
                m_medians[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }

    // 0 when the benchmark did not run.
    double Median(const std::string& name) const
    {
        const auto found = m_medians.find(name);
        return found == m_medians.end() ? 0.0 : found->second;
    }
    void SetMedian(const std::string& name, double value) { m_medians[name] = value; }

    // "ratio A / B: 1.23x (note)", when both ran.
    void PrintRatio(const std::string& measured, const std::string& baseline, const char* note) const
    {
        if (Median(measured) > 0 && Median(baseline) > 0)
            std::printf("ratio %s / %s: %.2fx (%s)\n", measured.c_str(), baseline.c_str(),
                        Median(measured) / Median(baseline), note);
    }

private:
    std::map<std::string, double> m_medians;
};
