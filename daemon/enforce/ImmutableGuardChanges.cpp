// The changes the tamper guard makes to what ImmutableGuard holds: inodes
// that appeared in a protected tree, moved inside it, or were deleted.
#include "daemon/enforce/ImmutableGuard.h"

#include "daemon/enforce/ProtectionSafety.h"

#include <exception>

std::vector<std::int64_t> ImmutableGuard::CoveringItems::All() const
{
    std::vector<std::int64_t> items;
    if (m_first)
        items.push_back(*m_first);
    items.insert(items.end(), m_more.begin(), m_more.end());
    return items;
}

ProtectOutcome ImmutableGuard::Extend(std::int64_t item, const std::string& given)
{
    const std::string path = ProtectionSafety::Normalize(given).value_or(given);
    std::lock_guard lock(m_mutex);
    ProtectOutcome outcome;
    m_batch = Batch{};
    // Few inodes appear at once: each batch is stored and written here,
    // without the background task of Protect. What was set stays recorded
    // and covered even when a later part fails, so it is lifted with the item.
    const auto writeBatch = [&] {
        const BatchResult result = RecordAndWrite(m_batch);
        if (result.recordFailure) {
            if (outcome.reason.empty()) {
                outcome.reason = "cannot record the change: " + *result.recordFailure;
                outcome.failedPath = path;
            }
            m_batch = Batch{};
            return false;
        }
        return Settle(m_batch, result, outcome);
    };
    TreeWalker walker;
    const WalkReport report = walker.Walk(path, [&](const WalkEntry& entry) {
        if (!Consider(item, entry, outcome))
            return false;
        return m_batch.changes.size() < kBatchSize || writeBatch();
    });
    outcome.skipped = report.skipped;
    if (!report.Ok() && outcome.reason.empty()) {
        outcome.reason = report.reason;
        outcome.failedPath = report.errorPath;
    }
    if (!m_batch.changes.empty())
        writeBatch();
    m_batch = Batch{};
    outcome.ok = outcome.reason.empty();
    return outcome;
}

void ImmutableGuard::Moved(const InodeKey& key, const std::string& to, bool folder)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_inodes.find(key);
    if (found == m_inodes.end())
        return;
    const std::string from = found->second.path;
    std::vector<JournalEntry> before;
    std::vector<JournalEntry> after;
    const auto move = [&](const InodeKey& moved, Covered& covered) {
        std::string path = to + covered.path.substr(from.size());
        for (const std::int64_t item : covered.items.All()) {
            before.push_back(JournalEntry{item, moved, covered.path, covered.flags});
            after.push_back(JournalEntry{item, moved, path, covered.flags});
        }
        covered.path = std::move(path);
    };
    if (!folder) {
        move(key, found->second);
    } else {
        for (auto& [other, covered] : m_inodes)
            if (ProtectionSafety::IsWithin(covered.path, from))
                move(other, covered);
    }
    if (before.empty())
        return;
    try {
        m_journal.Forget(before);
        m_journal.Record(after);
    } catch (const std::exception&) {
        // The run goes on with the new paths; a later run finds the inodes
        // through the item's root handle, or reports them unreachable.
    }
}

void ImmutableGuard::ForgetGone(const InodeKey& key)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_inodes.find(key);
    if (found == m_inodes.end())
        return;
    std::vector<JournalEntry> entries;
    for (const std::int64_t item : found->second.items.All())
        entries.push_back(JournalEntry{item, key, found->second.path, found->second.flags});
    // The item's list of inodes keeps the key; a lift skips keys no longer covered.
    m_inodes.erase(found);
    try {
        m_journal.Forget(entries);
    } catch (const std::exception&) {
        // A later run finds the inode missing and reports it unreachable.
    }
}
