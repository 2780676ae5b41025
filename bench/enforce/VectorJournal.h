#pragma once

#include "daemon/enforce/EnforcementJournal.h"

#include <vector>

// The journal kept in memory: the cost of the store itself is the daemon's,
// measured by the daemon's own benchmarks.
class VectorJournal : public EnforcementJournal {
public:
    void Record(std::span<const JournalEntry> entries) override { m_entries.insert(m_entries.end(), entries.begin(), entries.end()); }
    void Forget(std::span<const JournalEntry>) override {}
    void RecordRemount(const RemountEntry&) override {}
    void ForgetRemount(std::int64_t) override {}
    void RecordRoot(const RootEntry&) override {}
    void ForgetRoot(std::int64_t) override {}
    void SettleDamaged(std::span<const std::int64_t>) override {}
    void Clear() { m_entries.clear(); }

private:
    std::vector<JournalEntry> m_entries;
};
