#pragma once

#include "daemon/enforce/InodeKey.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// One inode changed for one item: where it was, and the flags found on it
// before the change. An inode shared by several items has one entry per item,
// all with the flags found before the first change.
struct JournalEntry {
    std::int64_t item = 0;
    InodeKey key;
    std::string path;
    unsigned int flags = 0;

    bool operator==(const JournalEntry&) const = default;
};

// A mount remounted read-only for one item.
struct RemountEntry {
    std::int64_t item = 0;
    std::string mountPoint;

    bool operator==(const RemountEntry&) const = default;
};

// The root of an item protected with the immutable attribute, with a kernel
// file handle that finds it again after a folder above it was renamed, even
// in a later run.
struct RootEntry {
    std::int64_t item = 0;
    std::string path;
    InodeKey key;
    std::string handle;

    bool operator==(const RootEntry&) const = default;
};

// A stored batch of entries of one item that could not be read whole: the
// entries after the damage are lost. The store keeps it; once its item was
// lifted, looking for the lost inodes under the item's root, it is settled.
struct DamagedBatch {
    std::int64_t row = 0;
    std::int64_t item = 0;
    // When the batch was stored, in nanoseconds since the epoch (0: not
    // known). Every change it describes was made later, so those inodes
    // have a later change time than this; an inode made immutable before
    // has an earlier one.
    std::int64_t recordedAt = 0;
    std::size_t readable = 0;  // entries before the damage

    bool operator==(const DamagedBatch&) const = default;
};

// Durable record of the changes the enforcement made on disk, kept by the
// daemon in its store, so that a restart after a crash can undo exactly them.
class EnforcementJournal {
public:
    virtual ~EnforcementJournal() = default;

    // Stores the entries durably. Called before the changes they describe;
    // throws when it cannot, and the changes are then not made.
    virtual void Record(std::span<const JournalEntry> entries) = 0;

    // Drops entries whose change was undone, or whose item no longer covers
    // the inode.
    virtual void Forget(std::span<const JournalEntry> entries) = 0;

    // Stores that `item` asks for the read-only remount of a mount; called
    // before the remount, and throws when it cannot.
    virtual void RecordRemount(const RemountEntry& entry) = 0;
    // Drops what `item` asked of mounts, once it no longer holds them.
    virtual void ForgetRemount(std::int64_t item) = 0;

    // Stores (or replaces) the root of `entry.item`; throws when it cannot.
    virtual void RecordRoot(const RootEntry& entry) = 0;
    // Drops the root of `item`.
    virtual void ForgetRoot(std::int64_t item) = 0;

    // Marks damaged batches as settled (their item lifted); they stay stored.
    virtual void SettleDamaged(std::span<const std::int64_t> rows) = 0;
};
