#pragma once

#include "daemon/enforce/EnforcementJournal.h"
#include "daemon/enforce/FileHandle.h"
#include "daemon/enforce/InodeKey.h"
#include "daemon/enforce/TreeWalker.h"
#include "platform/UniqueFd.h"

#include <cstddef>
#include <cstdint>
#include <future>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

// The outcome of protecting one item.
struct ProtectOutcome {
    bool ok = false;
    std::string reason;           // why it failed, for the log
    std::string failedPath;
    std::vector<WalkSkip> skipped;  // entries left out (sockets, devices, other mounts)
    std::size_t changed = 0;      // inodes made immutable for this item
    std::size_t shared = 0;       // inodes already protected for another item
    std::size_t untouched = 0;    // inodes that were immutable before: never recorded, never cleared
};

// The outcome of lifting one item.
struct LiftOutcome {
    std::size_t restored = 0;          // inodes made mutable again
    std::vector<WalkSkip> unreachable;  // recorded inodes that could not be found; kept in the journal
    std::vector<WalkSkip> notes;        // what was done for damaged journal batches
};

// Write protection with the immutable attribute: on a file, or on a folder
// and everything below it. A folder is made immutable before it is listed,
// so that no entry can appear in it unseen (a file created meanwhile fails
// instead). Before each change it records the inode and the flags found through the
// journal; it leaves alone inodes that were immutable already, and lifts only
// what it set. An inode covered by several items is restored when the last
// of them is lifted. Changes go in batches: a background task stores a
// batch's entries and then makes its changes while the walk gathers the
// next, so that the store and the changes overlap the walk. Should a folder
// above an item be renamed meanwhile, the item's inodes are found again
// through a file handle of its root, kept while this guard runs. All calls
// may come from any thread; they run one at a time.
class ImmutableGuard {
public:
    // Changes wait in batches, so that the journal stores many entries in
    // one durable transaction; each waiting change holds a descriptor of its
    // inode, so the daemon raises its descriptor limit well above this.
    static constexpr std::size_t kBatchSize = 4096;

    explicit ImmutableGuard(EnforcementJournal& journal);

    // Makes `path` (a file, or a folder and everything in it) immutable for
    // `item`. On failure, everything this call set is undone.
    // With `expected`, `path` must lead to that inode.
    ProtectOutcome Protect(std::int64_t item, const std::string& path, std::optional<InodeKey> expected = std::nullopt);
    // The same for a root opened already (TreeWalker::OpenRoot) at `path`;
    // the descriptor stays the caller's.
    ProtectOutcome Protect(std::int64_t item, const OpenedInode& root, const std::string& path);

    // Takes back the protection of `item`; restores each inode no other item covers.
    LiftOutcome Lift(std::int64_t item);

    // Takes over journal entries and item roots left by an earlier run (in
    // the order they were recorded), so that their items can be lifted or
    // protected again, and the batches that could not be read whole.
    //
    // The inodes lost with a damaged batch are looked for when its item is
    // lifted: under the item's root (found through its file handle, walked
    // without following links), an immutable inode that no other item
    // covers and whose change time is later than the batch was stored was
    // made immutable by this daemon, and is made mutable again; one changed
    // earlier was immutable before and is left alone. Without a stored time
    // or a root nothing can be told apart, and nothing more is cleared.
    void Adopt(std::span<const JournalEntry> entries, std::span<const RootEntry> roots = {},
               std::span<const DamagedBatch> damaged = {});

    // The items that cover at least one inode.
    std::vector<std::int64_t> Items() const;

    // The root recorded when `item` was first protected; it outlives a lift,
    // so that protecting the item again finds the same object.
    std::optional<FileHandle> RecordedRoot(std::int64_t item) const;
    // Drops the recorded root of an item that is gone.
    void Forget(std::int64_t item);

    // Changes the tamper guard found inside protected trees
    // (ImmutableGuardChanges.cpp). `path` appeared inside the tree of `item`
    // while it was protected: it (and everything in it) is made immutable
    // and recorded for the item, as Protect does, but the item's root stays.
    ProtectOutcome Extend(std::int64_t item, const std::string& path);
    // The protected inode `key` moved to `to`: its recorded path follows, in
    // the journal too, and for a folder those of everything in it.
    void Moved(const InodeKey& key, const std::string& to, bool folder);
    // A protected inode is gone (deleted): nothing is owed on it any more.
    void ForgetGone(const InodeKey& key);

private:
    // The items covering one inode; most inodes have one, kept inline.
    class CoveringItems {
    public:
        bool Contains(std::int64_t item) const;
        void Add(std::int64_t item);
        void Remove(std::int64_t item);
        bool Empty() const { return !m_first; }
        std::vector<std::int64_t> All() const;

    private:
        std::optional<std::int64_t> m_first;
        std::vector<std::int64_t> m_more;
    };
    struct Covered {
        std::string path;
        unsigned int flags = 0;
        CoveringItems items;
    };
    // A change waiting for its journal entry to be stored.
    struct Pending {
        UniqueFd fd;
        InodeKey key;
        unsigned int current = 0;               // the flags on disk now
        bool set = false;                       // the attribute is not on disk
        std::optional<std::size_t> recorded;    // its entry in Batch::entries: the item does not cover it yet
    };
    // Changes and the journal entries they need, stored together before any is made.
    struct Batch {
        std::vector<Pending> changes;
        std::vector<JournalEntry> entries;
    };

    // The root of a protected item, to find its inodes after a rename above it.
    struct ItemRoot {
        std::string path;
        FileHandle handle;
    };
    using Relocations = std::unordered_map<std::string, std::optional<std::string>>;

    bool Consider(std::int64_t item, const WalkEntry& entry, ProtectOutcome& outcome);
    // What the background task did with a batch: stored its entries (or
    // not, and why), then made its changes in order up to the first failure.
    struct BatchResult {
        std::optional<std::string> recordFailure;
        std::size_t written = 0;  // changes made, from the first
        int writeError = 0;       // why the next one failed, or 0
    };
    // A batch being stored and written by the background task.
    struct InFlight {
        Batch batch;
        std::future<BatchResult> done;
    };
    BatchResult RecordAndWrite(Batch& batch);
    void StartBatch(std::optional<InFlight>& flight);
    // Waits until every change gathered so far is stored and made.
    bool FinishAll(std::optional<InFlight>& flight, ProtectOutcome& outcome);
    bool FinishBatch(std::optional<InFlight>& flight, ProtectOutcome& outcome);
    bool Settle(Batch& batch, const BatchResult& result, ProtectOutcome& outcome);
    const std::string& PathOf(const Batch& batch, const Pending& pending) const;
    // Returns true when another item covered the inode already.
    bool Cover(JournalEntry entry);
    bool Restore(const InodeKey& key, const Covered& covered, Relocations& moved, LiftOutcome& outcome);
    std::optional<std::string> Relocate(const std::string& path, Relocations& moved) const;
    LiftOutcome LiftLocked(std::int64_t item);
    void KeepRoot(std::int64_t item, const OpenedInode& root, const std::string& path);
    // Looks for the inodes of the item's damaged batches; true once done.
    bool LiftLost(std::int64_t item, const std::vector<DamagedBatch>& batches, LiftOutcome& outcome);
    // The current paths of the roots of items other than `item` that still hold something.
    std::vector<std::string> OtherHeldRoots(std::int64_t item) const;

    EnforcementJournal& m_journal;
    mutable std::mutex m_mutex;
    std::unordered_map<InodeKey, Covered, InodeKeyHash> m_inodes;
    std::unordered_map<std::int64_t, std::vector<InodeKey>> m_itemInodes;  // in the order of protection
    Batch m_batch;
    std::unordered_map<std::int64_t, ItemRoot> m_roots;
    std::unordered_map<std::int64_t, std::vector<DamagedBatch>> m_damaged;  // not yet settled, by item
};
