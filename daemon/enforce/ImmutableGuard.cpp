/*
 * Sets and takes back the immutable attribute over a tree. Protect walks the root, and Consider
 * turns each inode into a pending change, plus a journal entry for each new covering. A background
 * task records each full batch in the journal before writing any flag. Settle then moves what was
 * written into m_inodes, which keeps the items covering each inode and its flags from before the
 * first change. LiftLocked clears an inode only when its last item goes, finding moved inodes
 * through stored root handles, and LiftLost clears inodes lost by damaged batches by comparing
 * change times.
 */
#include "daemon/enforce/ImmutableGuard.h"

#include "daemon/enforce/InodeFlags.h"
#include "daemon/enforce/ProtectionSafety.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <time.h>

namespace {

std::int64_t Nanoseconds(const timespec& time)
{
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// Waits until the clock the kernel stamps inode change times with has
// passed this moment (it ticks every few milliseconds), so that the changes
// made next have a change time later than the journal's time of their batch.
void WaitPastCoarseClock()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const std::int64_t recorded = Nanoseconds(now);
    // Example: recorded at 1000.0023 s with a coarse clock that last ticked at 1000.000 s; the
    // loop sleeps in 0.5 ms steps until the coarse reading passes 1000.0023 s.
    for (;;) {
        timespec coarse{};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &coarse);
        if (Nanoseconds(coarse) > recorded)
            return;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

} // namespace

bool ImmutableGuard::CoveringItems::Contains(std::int64_t item) const
{
    // The first item lives in m_first and further ones in m_more; Contains checks both.
    return m_first == item || std::find(m_more.begin(), m_more.end(), item) != m_more.end();
}

void ImmutableGuard::CoveringItems::Add(std::int64_t item)
{
    if (!m_first)
        m_first = item;
    else
        m_more.push_back(item);
}

void ImmutableGuard::CoveringItems::Remove(std::int64_t item)
{
    // Every copy of the item leaves m_more. If it was first, the next in order takes its place, so
    // m_first is unset only when no item remains.
    std::erase(m_more, item);
    if (m_first != item)
        return;
    m_first.reset();
    if (!m_more.empty()) {
        m_first = m_more.front();
        m_more.erase(m_more.begin());
    }
}

ImmutableGuard::ImmutableGuard(EnforcementJournal& journal) : m_journal(journal) {}

ProtectOutcome ImmutableGuard::Protect(std::int64_t item, const std::string& given, std::optional<InodeKey> expected)
{
    // The path is normalized when ProtectionSafety can do it and used as given otherwise; the root
    // is then checked against `expected` before anything changes.
    const std::string path = ProtectionSafety::Normalize(given).value_or(given);
    const OpenedInode root = TreeWalker::OpenRoot(path);
    if (!root.fd.Valid() || (expected && root.key != *expected)) {
        ProtectOutcome outcome;
        outcome.reason = root.fd.Valid() ? "not the object recorded for the item" : root.reason;
        outcome.failedPath = path;
        return outcome;
    }
    return Protect(item, root, path);
}

ProtectOutcome ImmutableGuard::Protect(std::int64_t item, const OpenedInode& root, const std::string& path)
{
    std::lock_guard lock(m_mutex);
    ProtectOutcome outcome;
    // m_batch is member state that Consider, StartBatch and FinishAll share during this one call
    // under m_mutex; it is cleared at the start and again at the end.
    m_batch = Batch{};
    // A full batch is stored in the journal and then written to disk by a
    // background task while the walk fills the next, which is handed over
    // once that task is done.
    std::optional<InFlight> flight;
    TreeWalker walker;
    const TreeWalker::Visitor visit = [&](const WalkEntry& entry) {
        // A batch is handed to the background only once it reaches kBatchSize, and the previous
        // one is waited for first, so at most one batch is in flight while the next fills.
        if (!Consider(item, entry, outcome))
            return false;
        if (m_batch.changes.size() < kBatchSize)
            return true;
        if (!FinishBatch(flight, outcome))
            return false;
        StartBatch(flight);
        return true;
    };
    // The folders met wait to be listed until every change gathered so far,
    // theirs among them, is made: each is immutable when it is read.
    bool going = walker.Start(root, path, visit);
    while (going && walker.HasWaiting())
        going = FinishAll(flight, outcome) && walker.ListWaiting();
    const WalkReport report = walker.TakeReport();
    outcome.skipped = report.skipped;
    if (!report.Ok() && outcome.reason.empty()) {
        outcome.reason = report.reason;
        outcome.failedPath = report.errorPath;
    }
    // A batch still in flight is always waited for here. The remaining gathered changes are
    // started only when no reason is set, because FinishBatch returns false otherwise.
    FinishAll(flight, outcome);
    m_batch = Batch{};
    outcome.ok = outcome.reason.empty();
    // On failure everything the item covers is lifted through LiftLocked, and the root is stored
    // only on success.
    if (!outcome.ok) {
        LiftLocked(item);
        return outcome;
    }
    KeepRoot(item, root, path);
    return outcome;
}

// The root's handle is stored too, so that a later run still finds the
// item's inodes should a folder above it be renamed meanwhile.
void ImmutableGuard::KeepRoot(std::int64_t item, const OpenedInode& root, const std::string& path)
{
    // A filesystem that gives no handle leaves the item without a stored root, so Relocate and
    // LiftLost have nothing to go on for it.
    auto handle = FileHandle::OfOpen(root.fd.Get());
    if (!handle)
        return;
    // Protected again where it moved: the journal's paths are still below
    // the path recorded first, which the handle maps to where it is now.
    if (const auto known = m_roots.find(item); known != m_roots.end() && known->second.handle.Key() == handle->Key())
        return;
    try {
        m_journal.RecordRoot(RootEntry{item, path, handle->Key(), handle->Bytes()});
    } catch (const std::exception&) {
        // Only finding the inodes after such a rename depends on it; the
        // protection itself is recorded and in force.
    }
    // The handle is kept in memory even when the journal refused it, so this run can still
    // relocate the item's inodes.
    m_roots.insert_or_assign(item, ItemRoot{path, std::move(*handle)});
}

bool ImmutableGuard::Consider(std::int64_t item, const WalkEntry& entry, ProtectOutcome& outcome)
{
    // Three cases by m_inodes. An inode no item covers gets an entry only if it is not immutable
    // now. One covered only by other items gets an entry for this item, carrying the first
    // change's path and flags. One this item covers already needs nothing, unless its attribute
    // was cleared since; then it is set again with no new entry.
    if (entry.fd < 0)
        return true;  // not opened, so it cannot carry the attribute; its folder keeps it in place
    unsigned int flags = 0;
    if (const int error = InodeFlags::Read(entry.fd, flags); error != 0) {
        outcome.reason = InodeFlags::Explain(error);
        outcome.failedPath = entry.path;
        return false;
    }
    Pending pending;
    pending.key = entry.key;
    pending.current = flags;
    pending.set = !InodeFlags::IsImmutable(flags);
    const auto found = m_inodes.find(entry.key);
    if (found == m_inodes.end()) {
        if (!pending.set) {
            ++outcome.untouched;  // immutable before: not ours to clear, ever
            return true;
        }
        pending.recorded = m_batch.entries.size();
        m_batch.entries.push_back(JournalEntry{item, entry.key, entry.path, flags});
    } else if (!found->second.items.Contains(item)) {
        pending.recorded = m_batch.entries.size();
        m_batch.entries.push_back(JournalEntry{item, entry.key, found->second.path, found->second.flags});
    } else if (!pending.set) {
        return true;
    }
    if (pending.set) {
        // The fd stays open until the write. The walker's own fd is taken when it offers one and
        // duplicated otherwise, so the write reaches the inode that was read.
        if (entry.owned != nullptr)
            pending.fd = std::move(*entry.owned);
        else
            pending.fd.Reset(::fcntl(entry.fd, F_DUPFD_CLOEXEC, 0));
        if (!pending.fd.Valid()) {
            outcome.reason = "cannot keep the inode open";
            outcome.failedPath = entry.path;
            return false;
        }
    }
    m_batch.changes.push_back(std::move(pending));
    return true;
}

// Runs on the background task: the entries are durable before any change.
ImmutableGuard::BatchResult ImmutableGuard::RecordAndWrite(Batch& batch)
{
    BatchResult result;
    try {
        if (!batch.entries.empty()) {
            m_journal.Record(batch.entries);
            WaitPastCoarseClock();
        }
    } catch (const std::exception& error) {
        result.recordFailure = error.what();
        return result;
    }
    for (Pending& pending : batch.changes) {
        if (pending.set) {
            result.writeError = InodeFlags::Write(pending.fd.Get(), InodeFlags::WithImmutable(pending.current));
            if (result.writeError != 0)
                break;
        }
        pending.fd.Reset();
        ++result.written;
    }
    return result;
}

// Waits for the batch in flight, then sends the remaining gathered changes, if any, and waits for
// them too; on true nothing is pending.
bool ImmutableGuard::FinishAll(std::optional<InFlight>& flight, ProtectOutcome& outcome)
{
    if (!FinishBatch(flight, outcome))
        return false;
    if (m_batch.changes.empty())
        return true;
    StartBatch(flight);
    return FinishBatch(flight, outcome);
}

void ImmutableGuard::StartBatch(std::optional<InFlight>& flight)
{
    // Callers finish the previous flight first, since emplace replaces it.
    InFlight& next = flight.emplace();
    next.batch = std::move(m_batch);
    m_batch = Batch{};
    // The batch stays where it is until the task is done with it.
    next.done = std::async(std::launch::async, [this, batch = &next.batch] { return RecordAndWrite(*batch); });
}

bool ImmutableGuard::FinishBatch(std::optional<InFlight>& flight, ProtectOutcome& outcome)
{
    if (!flight)
        return outcome.reason.empty();
    // get() blocks until the task is done; the batch is moved out only after that.
    const BatchResult result = flight->done.get();
    Batch done = std::move(flight->batch);
    flight.reset();
    if (result.recordFailure) {
        // Nothing of the batch was stored, so nothing of it is changed.
        if (outcome.reason.empty()) {
            outcome.reason = "cannot record the change: " + *result.recordFailure;
            // The first entry's path stands for the batch; a batch made only of re-sets has no
            // entries and gives an empty path.
            outcome.failedPath = done.entries.empty() ? std::string() : done.entries.front().path;
        }
        return false;
    }
    return Settle(done, result, outcome);
}

const std::string& ImmutableGuard::PathOf(const Batch& batch, const Pending& pending) const
{
    // A change without its own entry is a re-set of an inode this item covers already, so its path
    // comes from m_inodes.
    if (pending.recorded)
        return batch.entries[*pending.recorded].path;
    return m_inodes.at(pending.key).path;
}

// Takes the changes made into the map of covered inodes; entries whose
// change was not made leave the journal again.
bool ImmutableGuard::Settle(Batch& batch, const BatchResult& result, ProtectOutcome& outcome)
{
    if (result.writeError != 0 && outcome.reason.empty()) {
        outcome.reason = InodeFlags::Explain(result.writeError);
        // changes[written] is the change whose write failed.
        outcome.failedPath = PathOf(batch, batch.changes[result.written]);
    }
    std::vector<JournalEntry> unused;
    // Made changes with an entry are covered and counted as shared or changed, by whether another
    // item held the inode first; made re-sets only count as changed. Entries past the failure go
    // to `unused` and are forgotten, since their inodes were never touched.
    for (std::size_t i = 0; i < batch.changes.size(); ++i) {
        const Pending& pending = batch.changes[i];
        const bool made = i < result.written;
        if (!pending.recorded) {
            outcome.changed += made ? 1 : 0;
            continue;
        }
        JournalEntry& entry = batch.entries[*pending.recorded];
        if (!made)
            unused.push_back(std::move(entry));
        else
            ++(Cover(std::move(entry)) ? outcome.shared : outcome.changed);
    }
    batch = Batch{};
    if (!unused.empty())
        m_journal.Forget(unused);
    return outcome.reason.empty();
}

bool ImmutableGuard::Cover(JournalEntry entry)
{
    // Path and flags are taken only when the inode is first added, so they always hold the state
    // before the first change. A repeated entry for the same item adds nothing. The result is true
    // when any item covered the inode already.
    auto [found, added] = m_inodes.try_emplace(entry.key);
    if (added) {
        found->second.path = std::move(entry.path);
        found->second.flags = entry.flags;
    }
    if (found->second.items.Contains(entry.item))
        return !added;
    found->second.items.Add(entry.item);
    m_itemInodes[entry.item].push_back(entry.key);
    return !added;
}

LiftOutcome ImmutableGuard::Lift(std::int64_t item)
{
    std::lock_guard lock(m_mutex);
    return LiftLocked(item);
}

LiftOutcome ImmutableGuard::LiftLocked(std::int64_t item)
{
    LiftOutcome outcome;
    std::vector<InodeKey> keys;
    if (const auto listed = m_itemInodes.find(item); listed != m_itemInodes.end()) {
        keys = std::move(listed->second);
        m_itemInodes.erase(listed);
    }

    // Folders were frozen before their contents: thaw the contents first.
    std::vector<JournalEntry> done;
    // `moved` caches each root's current path for this lift, so each handle is resolved at most
    // once.
    Relocations moved;
    for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
        const auto found = m_inodes.find(*key);
        // An inode no longer in m_inodes is skipped.
        if (found == m_inodes.end())
            continue;
        Covered& covered = found->second;
        covered.items.Remove(item);
        JournalEntry entry{item, *key, covered.path, covered.flags};
        // An inode still covered by another item keeps its attribute, and only this item's entry
        // is forgotten. One left with no item is dropped from m_inodes whether or not Restore
        // succeeds, but its journal entry is forgotten only on success.
        if (!covered.items.Empty()) {
            done.push_back(std::move(entry));
            continue;
        }
        if (Restore(*key, covered, moved, outcome))
            done.push_back(std::move(entry));
        m_inodes.erase(found);
    }
    if (!done.empty())
        m_journal.Forget(done);
    if (const auto damaged = m_damaged.find(item); damaged != m_damaged.end()) {
        // Damaged batches are settled only when LiftLost reports no failure; otherwise they stay
        // for a later lift.
        if (LiftLost(item, damaged->second, outcome)) {
            std::vector<std::int64_t> rows;
            for (const DamagedBatch& batch : damaged->second)
                rows.push_back(batch.row);
            m_journal.SettleDamaged(rows);
            m_damaged.erase(damaged);
        }
    }
    // The root stays recorded until the item is gone (Forget): it finds
    // the inodes that could not be restored, and the item's object when it
    // is protected again.
    return outcome;
}

std::optional<FileHandle> ImmutableGuard::RecordedRoot(std::int64_t item) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_roots.find(item);
    if (found == m_roots.end())
        return std::nullopt;
    return found->second.handle;
}

void ImmutableGuard::Forget(std::int64_t item)
{
    std::lock_guard lock(m_mutex);
    if (m_itemInodes.contains(item) || m_damaged.contains(item))
        return;  // inodes still owed: the root is needed to find them
    // The journal's root is dropped only when a root was held in memory.
    if (m_roots.erase(item) > 0)
        m_journal.ForgetRoot(item);
}

bool ImmutableGuard::Restore(const InodeKey& key, const Covered& covered, Relocations& moved, LiftOutcome& outcome)
{
    // The recorded path is tried first. If it fails or leads elsewhere, the path is rebuilt under
    // where a covering root is now.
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
    // The attribute is cleared only when it is set now and was not set before the first change, so
    // an inode immutable before keeps it.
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
    // For a root containing `path` that now sits elsewhere, the part below the old root is
    // appended to the new place. Example: root /data/a now at /data/b turns /data/a/x/y into
    // /data/b/x/y.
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

void ImmutableGuard::Adopt(std::span<const JournalEntry> entries, std::span<const RootEntry> roots,
                           std::span<const DamagedBatch> damaged)
{
    std::lock_guard lock(m_mutex);
    // Entries go through Cover, so several entries for one inode give one covered inode with the
    // first entry's path and flags. Stored roots come back with no mount id, so CurrentPath
    // matches them by device.
    for (const JournalEntry& entry : entries)
        Cover(entry);
    for (const DamagedBatch& batch : damaged)
        m_damaged[batch.item].push_back(batch);
    for (const RootEntry& root : roots)
        m_roots.insert_or_assign(root.item, ItemRoot{root.path, FileHandle::FromBytes(root.handle, root.key)});
}

std::vector<std::int64_t> ImmutableGuard::Items() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::int64_t> items;
    for (const auto& [item, keys] : m_itemInodes)
        items.push_back(item);
    // Items still owing inodes, including those known only through damaged batches, each listed
    // once, in sorted order.
    for (const auto& [item, batches] : m_damaged)
        if (!m_itemInodes.contains(item))
            items.push_back(item);
    std::sort(items.begin(), items.end());
    return items;
}

bool ImmutableGuard::LiftLost(std::int64_t item, const std::vector<DamagedBatch>& batches, LiftOutcome& outcome)
{
    const std::string what = "damaged journal batch of item " + std::to_string(item);
    // The earliest record time over the item's batches is the bound. Example: batches stored at
    // 500 and 300 give since 300; an immutable inode with change time 400 is cleared, one with 250
    // is left. A batch with no time makes the whole set settled with nothing cleared.
    std::int64_t since = 0;
    for (const DamagedBatch& batch : batches) {
        if (batch.recordedAt <= 0) {
            since = 0;
            break;
        }
        since = since == 0 ? batch.recordedAt : std::min(since, batch.recordedAt);
    }
    const auto root = m_roots.find(item);
    if (since == 0 || root == m_roots.end()) {
        // Nothing tells the inodes it changed from those immutable before:
        // none is cleared beyond the entries that could be read.
        outcome.notes.push_back(WalkSkip{what, since == 0 ? "has no time; its lost inodes are left as they are"
                                                           : "has no recorded root; its lost inodes are left as they are"});
        return true;
    }
    // The walk starts where the handle finds the root now, falling back to the recorded path.
    const std::string path = root->second.handle.CurrentPath().value_or(root->second.path);
    const std::vector<std::string> others = OtherHeldRoots(item);
    std::size_t cleared = 0;
    bool failed = false;
    TreeWalker walker;
    const WalkReport report = walker.Walk(path, [&](const WalkEntry& entry) {
        // Inodes covered by any item, or lying inside another item's held root, are left alone.
        if (entry.fd < 0 || m_inodes.contains(entry.key))
            return true;
        for (const std::string& other : others)
            if (ProtectionSafety::IsWithin(entry.path, other))
                return true;
        unsigned int flags = 0;
        struct stat status {};
        if (InodeFlags::Read(entry.fd, flags) != 0 || !InodeFlags::IsImmutable(flags) || ::fstat(entry.fd, &status) != 0)
            return true;
        if (Nanoseconds(status.st_ctim) <= since)
            return true;  // immutable before the batch was stored: not ours
        if (const int error = InodeFlags::Write(entry.fd, InodeFlags::WithoutImmutable(flags)); error != 0) {
            outcome.unreachable.push_back(WalkSkip{entry.path, InodeFlags::Explain(error)});
            failed = true;
            return true;
        }
        ++cleared;
        return true;
    }, root->second.handle.Key());
    // A root that cannot be walked leaves the batches unsettled. A failed write does too, through
    // `failed`, but the walk goes on clearing the rest.
    if (!report.Ok()) {
        outcome.unreachable.push_back(WalkSkip{report.errorPath.empty() ? path : report.errorPath,
                                               what + ": the root cannot be walked: " + report.reason});
        return false;
    }
    outcome.restored += cleared;
    outcome.notes.push_back(WalkSkip{path, what + ": " + std::to_string(cleared) +
                                               " inodes made immutable since it was stored found and made mutable"});
    return !failed;
}

// Roots of other items that still owe inodes, at their current place when the handle resolves.
std::vector<std::string> ImmutableGuard::OtherHeldRoots(std::int64_t item) const
{
    std::vector<std::string> paths;
    for (const auto& [other, root] : m_roots) {
        if (other == item || (!m_itemInodes.contains(other) && !m_damaged.contains(other)))
            continue;
        paths.push_back(root.handle.CurrentPath().value_or(root.path));
    }
    return paths;
}
