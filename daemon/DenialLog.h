#pragma once

#include "daemon/DenialStore.h"
#include "daemon/LogRateLimit.h"
#include "daemon/enforce/FanotifyGuard.h"

// Writes denied opens to the log and to the denial store, at most a few a
// second: a program that retries a protected file in a loop must not flood
// the journal or the store (nor keep a processor busy writing them). Denials
// beyond the limit are counted and reported in one line when the next second
// begins. Called from one thread only (the fanotify guard's reporting thread),
// which also reads the denying process's uid and program while it most
// likely still runs.
class DenialLog {
public:
    // Without a store, denials are only logged.
    explicit DenialLog(DenialStore* store = nullptr) : m_store(store) {}

    void Report(const DeniedOpen& denial);

private:
    DenialEntry Describe(const DeniedOpen& denial) const;

    DenialStore* m_store;
    LogRateLimit m_rate;
};
