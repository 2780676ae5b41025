#pragma once

#include "daemon/enforce/EnforcementJournal.h"
#include "daemon/enforce/TreeWalker.h"
#include "protocol/ItemCategory.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The outcome of enforcing or lifting one item.
struct EnforcementResult {
    bool ok = false;
    std::string reason;           // why it failed, for the log
    std::vector<WalkSkip> notes;  // entries left out, or not restored
};

// What the item registry asks of the enforcement layer: put an item's
// protection in force on disk, take it off again, and take over what an
// earlier run left. ItemEnforcer is the one that acts on the system; the
// registry sees only this, so its logic can be tested without root.
class ItemEnforcement {
public:
    virtual ~ItemEnforcement() = default;

    // Takes over the journal of an earlier run, with the batches of it that
    // could not be read whole.
    virtual void Adopt(std::span<const JournalEntry> entries, std::span<const RemountEntry> remounts,
                       std::span<const RootEntry> roots, std::span<const DamagedBatch> damaged) = 0;
    // The items the journal shows as changing something on disk.
    virtual std::vector<std::int64_t> RecordedItems() const = 0;
    // Nothing when `hostPath` may be protected as far as the guarded paths
    // go, else why not; Apply checks the same first.
    virtual std::optional<std::string> Refusal(const std::string& hostPath) const = 0;
    // Enforces `item`; on failure nothing of it stays in force.
    virtual EnforcementResult Apply(std::int64_t item, ItemCategory category, const std::string& hostPath) = 0;
    // Lifts whatever `item` holds; other items sharing inodes keep them.
    virtual EnforcementResult Lift(std::int64_t item) = 0;
    // Drops what is kept of an item that is gone (the object it was made for).
    virtual void Forget(std::int64_t item) = 0;
};
