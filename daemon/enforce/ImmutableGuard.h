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
};

// Write protection with the immutable attribute: on a file, or on a folder
// and everything below it (children first, so a folder is frozen last).
// Before each change it records the inode and the flags found through the
// journal; it leaves alone inodes that were immutable already, and lifts only
// what it set. An inode covered by several items is restored when the last
// of them is lifted. While the journal stores one batch, the walk gathers
// the next, so that the store's writes overlap the walk. Should a folder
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
    ProtectOutcome Protect(std::int64_t item, const std::string& path);

    // Takes back the protection of `item`; restores each inode no other item covers.
    LiftOutcome Lift(std::int64_t item);

    // Takes over journal entries left by an earlier run (in the order they
    // were recorded), so that their items can be lifted or protected again.
    void Adopt(std::span<const JournalEntry> entries);

    // The items that cover at least one inode.
    std::vector<std::int64_t> Items() const;

    // True when `key` is immutable through this guard.
    bool Covers(const InodeKey& key) const;

private:
    struct Covered {
        std::string path;
        unsigned int flags = 0;
        std::vector<std::int64_t> items;
    };
    // A change waiting for its journal entry to be stored.
    struct Pending {
        UniqueFd fd;
        JournalEntry entry;
        unsigned int current = 0;  // the flags on disk now
        bool record = false;       // the item does not cover the inode yet
        bool set = false;          // the attribute is not on disk
    };

    // The root of a protected item, to find its inodes after a rename above it.
    struct ItemRoot {
        std::string path;
        FileHandle handle;
    };
    using Relocations = std::unordered_map<std::string, std::optional<std::string>>;

    bool Consider(std::int64_t item, const WalkEntry& entry, ProtectOutcome& outcome);
    // A batch whose journal entries are being stored.
    struct InFlight {
        std::vector<Pending> batch;
        std::vector<JournalEntry> recorded;
        std::future<void> stored;
    };
    static std::vector<JournalEntry> ToRecord(const std::vector<Pending>& batch);
    void StartRecording(std::optional<InFlight>& flight);
    bool FinishRecording(std::optional<InFlight>& flight, ProtectOutcome& outcome);
    bool Apply(std::vector<Pending>& batch, ProtectOutcome& outcome);
    void Cover(const JournalEntry& entry);
    bool Restore(const InodeKey& key, const Covered& covered, Relocations& moved, LiftOutcome& outcome);
    std::optional<std::string> Relocate(const std::string& path, Relocations& moved) const;
    LiftOutcome LiftLocked(std::int64_t item);

    EnforcementJournal& m_journal;
    mutable std::mutex m_mutex;
    std::unordered_map<InodeKey, Covered, InodeKeyHash> m_inodes;
    std::unordered_map<std::int64_t, std::vector<InodeKey>> m_itemInodes;  // in the order of protection
    std::vector<Pending> m_batch;
    std::unordered_map<std::int64_t, ItemRoot> m_roots;
};
