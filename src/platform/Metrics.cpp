/*
 * Answers the fixed system metrics from a constant table, and converts dialog units to pixels with
 * integer rounding.
 */
#include "platform/Metrics.h"

#include <cstdlib>

namespace {

struct MetricEntry {
    SystemMetric metric;
    int value;
};

// The one table of metric values.
constexpr MetricEntry kMetrics[] = {
    {SystemMetric::SM_CXFRAME, 4},
    {SystemMetric::SM_CYFRAME, 4},
    {SystemMetric::SM_CYSIZE, 18},
    {SystemMetric::SM_CYMENU, 19},
};

// numerator / denominator rounded to the nearest integer, halves away from zero.
int DivideRounded(long long numerator, long long denominator)
{
    // Adding half the denominator before dividing rounds the magnitude: 5 units at baseX 6 is 30/4
    // = 7.5, and (60+4)/8 gives 8. Restoring the sign afterwards makes -30/4 give -8, not -7.
    const long long magnitude = (std::llabs(numerator) * 2 + denominator) / (denominator * 2);
    return static_cast<int>(numerator < 0 ? -magnitude : magnitude);
}

} // namespace

int GetSystemMetrics(SystemMetric metric)
{
    for (const MetricEntry& entry : kMetrics) {
        if (entry.metric == metric) {
            return entry.value;
        }
    }
    // A metric absent from the table reads as 0.
    return 0;
}

int DialogUnitsToPixelsX(int dialogUnits, DialogBaseUnits units)
{
    return DivideRounded(static_cast<long long>(dialogUnits) * units.baseX, 4);
}

int DialogUnitsToPixelsY(int dialogUnits, DialogBaseUnits units)
{
    return DivideRounded(static_cast<long long>(dialogUnits) * units.baseY, 8);
}
