/*
 * An ItemEnforcement held in memory: each call is first appended to m_calls as text, then the
 * test's sets decide its outcome, and m_inForce follows each successful Apply and Lift. TakeCalls
 * hands over the log and empties it, so each check sees only the calls since the previous one.
 */
#include "FakeEnforcement.h"

#include <utility>

// Ignores what it is given and only records the call.
void FakeEnforcement::Adopt(std::span<const JournalEntry>, std::span<const RemountEntry>, std::span<const RootEntry>,
                            std::span<const DamagedBatch>)
{
    m_calls.push_back("adopt");
}

std::optional<std::string> FakeEnforcement::Refusal(const std::string& hostPath) const
{
    if (m_refused.contains(hostPath))
        return hostPath + " is guarded";
    return std::nullopt;
}

EnforcementResult FakeEnforcement::Apply(std::int64_t item, ItemCategory category, const std::string& hostPath)
{
    // The category is written as its number, so a write folder shows as 1 in the registry tests.
    m_calls.push_back("apply " + std::to_string(item) + " " + std::to_string(category) + " " + hostPath);
    // Refusal is checked before failure, so a path in both sets gets the refusal's message.
    if (auto refusal = Refusal(hostPath))
        return {false, *refusal, {}};
    if (m_failing.contains(hostPath))
        return {false, hostPath + " cannot be made immutable", {}};
    m_inForce.insert(item);
    return {true, {}, {}};
}

EnforcementResult FakeEnforcement::Lift(std::int64_t item)
{
    m_calls.push_back("lift " + std::to_string(item));
    // A failing lift leaves the item in m_inForce.
    if (m_liftFailing.contains(item))
        return {false, "item " + std::to_string(item) + " still has inodes that cannot be restored", {}};
    m_inForce.erase(item);
    return {true, {}, {}};
}

std::vector<std::string> FakeEnforcement::TakeCalls()
{
    return std::exchange(m_calls, {});
}
