#include "daemon/enforce/ImmutableGuard.h"

#include "daemon/enforce/InodeFlags.h"
#include "daemon/enforce/ProtectionSafety.h"

#include <algorithm>
#include <fcntl.h>
#include <future>

namespace {

bool Contains(const std::vector<std::int64_t>& items, std::int64_t item)
{
    return std::find(items.begin(), items.end(), item) != items.end();
}

} // namespace

ImmutableGuard::ImmutableGuard(EnforcementJournal& journal) : m_journal(journal) {}

ProtectOutcome ImmutableGuard::Protect(std::int64_t item, const std::string& given)
{
    const std::string path = ProtectionSafety::Normalize(given).value_or(given);
    std::lock_guard lock(m_mutex);
    ProtectOutcome outcome;
    m_batch.clear();
    // A full batch is stored by the journal while the walk fills the next;
    // its changes are made once it is stored, before the next is handed over.
    std::optional<InFlight> flight;
    TreeWalker walker;
    const WalkReport report = walker.Walk(path, [&](const WalkEntry& entry) {
        if (!Consider(item, entry, outcome))
            return false;
        if (m_batch.size() < kBatchSize)
            return true;
        if (!FinishRecording(flight, outcome))
            return false;
        StartRecording(flight);
        return true;
    });
    outcome.skipped = report.skipped;
    if (!report.Ok() && outcome.reason.empty()) {
        outcome.reason = report.reason;
        outcome.failedPath = report.errorPath;
    }
    if (FinishRecording(flight, outcome) && !m_batch.empty()) {
        StartRecording(flight);
        FinishRecording(flight, outcome);
    }
    m_batch.clear();
    outcome.ok = outcome.reason.empty();
    if (!outcome.ok) {
        LiftLocked(item);
        return outcome;
    }
    if (auto handle = FileHandle::Of(path))
        m_roots.insert_or_assign(item, ItemRoot{path, std::move(*handle)});
    return outcome;
}

bool ImmutableGuard::Consider(std::int64_t item, const WalkEntry& entry, ProtectOutcome& outcome)
{
    if (entry.fd < 0)
        return true;  // not opened, so it cannot carry the attribute; its folder keeps it in place
    unsigned int flags = 0;
    if (const int error = InodeFlags::Read(entry.fd, flags); error != 0) {
        outcome.reason = InodeFlags::Explain(error);
        outcome.failedPath = entry.path;
        return false;
    }
    Pending pending;
    pending.current = flags;
    pending.set = !InodeFlags::IsImmutable(flags);
    const auto found = m_inodes.find(entry.key);
    if (found == m_inodes.end()) {
        if (!pending.set) {
            ++outcome.untouched;  // immutable before: not ours to clear, ever
            return true;
        }
        pending.entry = JournalEntry{item, entry.key, entry.path, flags};
        pending.record = true;
    } else {
        pending.entry = JournalEntry{item, entry.key, found->second.path, found->second.flags};
        pending.record = !Contains(found->second.items, item);
        if (!pending.record && !pending.set)
            return true;
    }
    if (pending.set) {
        pending.fd.Reset(::fcntl(entry.fd, F_DUPFD_CLOEXEC, 0));
        if (!pending.fd.Valid()) {
            outcome.reason = "cannot keep the inode open";
            outcome.failedPath = entry.path;
            return false;
        }
    }
    m_batch.push_back(std::move(pending));
    return true;
}

std::vector<JournalEntry> ImmutableGuard::ToRecord(const std::vector<Pending>& batch)
{
    std::vector<JournalEntry> recorded;
    for (const Pending& pending : batch)
        if (pending.record)
            recorded.push_back(pending.entry);
    return recorded;
}

void ImmutableGuard::StartRecording(std::optional<InFlight>& flight)
{
    InFlight next;
    next.batch = std::move(m_batch);
    m_batch.clear();
    next.recorded = ToRecord(next.batch);
    next.stored = std::async(std::launch::async, [this, entries = next.recorded] {
        if (!entries.empty())
            m_journal.Record(entries);
    });
    flight = std::move(next);
}

bool ImmutableGuard::FinishRecording(std::optional<InFlight>& flight, ProtectOutcome& outcome)
{
    if (!flight)
        return outcome.reason.empty();
    InFlight done = std::move(*flight);
    flight.reset();
    try {
        done.stored.get();
    } catch (const std::exception& error) {
        // Nothing of the batch was stored, so nothing of it is changed.
        if (outcome.reason.empty()) {
            outcome.reason = std::string("cannot record the change: ") + error.what();
            outcome.failedPath = done.recorded.front().path;
        }
        return false;
    }
    return Apply(done.batch, outcome);
}

bool ImmutableGuard::Apply(std::vector<Pending>& batch, ProtectOutcome& outcome)
{
    std::vector<JournalEntry> unused;
    for (Pending& pending : batch) {
        if (!outcome.reason.empty()) {
            if (pending.record)
                unused.push_back(pending.entry);
            continue;
        }
        if (pending.set) {
            if (const int error = InodeFlags::Write(pending.fd.Get(), InodeFlags::WithImmutable(pending.current)); error != 0) {
                outcome.reason = InodeFlags::Explain(error);
                outcome.failedPath = pending.entry.path;
                if (pending.record)
                    unused.push_back(pending.entry);
                continue;
            }
        }
        if (pending.record) {
            const bool shared = m_inodes.contains(pending.entry.key);
            Cover(pending.entry);
            ++(shared ? outcome.shared : outcome.changed);
        } else {
            ++outcome.changed;
        }
    }
    batch.clear();
    if (!unused.empty())
        m_journal.Forget(unused);
    return outcome.reason.empty();
}

void ImmutableGuard::Cover(const JournalEntry& entry)
{
    auto [found, added] = m_inodes.try_emplace(entry.key);
    if (added) {
        found->second.path = entry.path;
        found->second.flags = entry.flags;
    }
    if (Contains(found->second.items, entry.item))
        return;
    found->second.items.push_back(entry.item);
    m_itemInodes[entry.item].push_back(entry.key);
}

LiftOutcome ImmutableGuard::Lift(std::int64_t item)
{
    std::lock_guard lock(m_mutex);
    return LiftLocked(item);
}

LiftOutcome ImmutableGuard::LiftLocked(std::int64_t item)
{
    LiftOutcome outcome;
    const auto listed = m_itemInodes.find(item);
    if (listed == m_itemInodes.end())
        return outcome;
    const std::vector<InodeKey> keys = std::move(listed->second);
    m_itemInodes.erase(listed);

    // Folders were frozen after their contents: thaw them first.
    std::vector<JournalEntry> done;
    Relocations moved;
    for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
        const auto found = m_inodes.find(*key);
        if (found == m_inodes.end())
            continue;
        Covered& covered = found->second;
        std::erase(covered.items, item);
        JournalEntry entry{item, *key, covered.path, covered.flags};
        if (!covered.items.empty()) {
            done.push_back(std::move(entry));
            continue;
        }
        if (Restore(*key, covered, moved, outcome))
            done.push_back(std::move(entry));
        m_inodes.erase(found);
    }
    m_roots.erase(item);
    if (!done.empty())
        m_journal.Forget(done);
    return outcome;
}

bool ImmutableGuard::Restore(const InodeKey& key, const Covered& covered, Relocations& moved, LiftOutcome& outcome)
{
    OpenedInode inode = InodeFlags::Open(AT_FDCWD, covered.path.c_str());
    if (!inode.fd.Valid() || inode.key != key) {
        if (const auto relocated = Relocate(covered.path, moved)) {
            OpenedInode found = InodeFlags::Open(AT_FDCWD, relocated->c_str());
            if (found.fd.Valid() && found.key == key)
                inode = std::move(found);
        }
    }
    if (!inode.fd.Valid()) {
        outcome.unreachable.push_back(WalkSkip{covered.path, inode.reason});
        return false;
    }
    if (inode.key != key) {
        outcome.unreachable.push_back(WalkSkip{covered.path, "another inode is at this path now"});
        return false;
    }
    unsigned int flags = 0;
    int error = InodeFlags::Read(inode.fd.Get(), flags);
    if (error == 0 && InodeFlags::IsImmutable(flags) && !InodeFlags::IsImmutable(covered.flags))
        error = InodeFlags::Write(inode.fd.Get(), InodeFlags::WithoutImmutable(flags));
    if (error != 0) {
        outcome.unreachable.push_back(WalkSkip{covered.path, InodeFlags::Explain(error)});
        return false;
    }
    ++outcome.restored;
    return true;
}

std::optional<std::string> ImmutableGuard::Relocate(const std::string& path, Relocations& moved) const
{
    for (const auto& [item, root] : m_roots) {
        if (!ProtectionSafety::IsWithin(path, root.path))
            continue;
        auto [now, added] = moved.try_emplace(root.path);
        if (added)
            now->second = root.handle.CurrentPath();
        if (now->second && *now->second != root.path)
            return *now->second + path.substr(root.path.size());
    }
    return std::nullopt;
}

void ImmutableGuard::Adopt(std::span<const JournalEntry> entries)
{
    std::lock_guard lock(m_mutex);
    for (const JournalEntry& entry : entries)
        Cover(entry);
}

std::vector<std::int64_t> ImmutableGuard::Items() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::int64_t> items;
    for (const auto& [item, keys] : m_itemInodes)
        items.push_back(item);
    std::sort(items.begin(), items.end());
    return items;
}

bool ImmutableGuard::Covers(const InodeKey& key) const
{
    std::lock_guard lock(m_mutex);
    return m_inodes.contains(key);
}
