#pragma once

#include "daemon/enforce/ItemEnforcement.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

// An enforcement layer in memory, for testing the registry and the request
// handler without root: it changes nothing on disk and records every call in
// order, as "adopt", "apply <item> <category> <host path>" and
// "lift <item>". Host paths in m_refused are refused (by Refusal and Apply),
// those in m_failing fail Apply, and items in m_liftFailing fail Lift (and
// stay in force).
class FakeEnforcement final : public ItemEnforcement {
public:
    void Adopt(std::span<const JournalEntry> entries, std::span<const RemountEntry> remounts,
               std::span<const RootEntry> roots, std::span<const DamagedBatch> damaged) override;
    std::vector<std::int64_t> RecordedItems() const override { return m_recorded; }
    std::optional<std::string> Refusal(const std::string& hostPath) const override;
    EnforcementResult Apply(std::int64_t item, ItemCategory category, const std::string& hostPath) override;
    EnforcementResult Lift(std::int64_t item) override;
    void Forget(std::int64_t item) override { m_forgotten.insert(item); }

    // The calls since the last time they were taken.
    std::vector<std::string> TakeCalls();
    // The items applied and not lifted since.
    const std::set<std::int64_t>& InForce() const { return m_inForce; }

    std::set<std::string> m_refused;
    std::set<std::string> m_failing;
    std::set<std::int64_t> m_liftFailing;
    std::vector<std::int64_t> m_recorded;
    std::set<std::int64_t> m_forgotten;

private:
    std::vector<std::string> m_calls;
    std::set<std::int64_t> m_inForce;
};
