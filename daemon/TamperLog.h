#pragma once

#include "daemon/LogRateLimit.h"
#include "daemon/TamperStore.h"
#include "daemon/enforce/TamperGuard.h"

// Writes what the tamper guard found to the log and to the tamper store, at
// most a few a second, as the denial log does: a loop that clears and
// writes again and again is counted, and summed up in one line when the
// next second begins. Called from the guard's reporting thread only, which
// reads the process's uid and program while it most likely still runs.
class TamperLog {
public:
    // Without a store, findings are only logged.
    explicit TamperLog(TamperStore* store = nullptr) : m_store(store) {}

    void Report(const TamperEvent& event);

    // The record of one finding, now.
    static TamperEntry Describe(const TamperEvent& event);

private:
    TamperStore* m_store;
    LogRateLimit m_rate;
};
