#pragma once

#include "daemon/enforce/EnforcementJournal.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The outcome of a remount.
struct MountOutcome {
    bool ok = false;
    std::string reason;
};

// Write protection of a drive: a read-only bind remount of its own mount,
// keeping the mount's other per-mount flags, and the writable remount back
// when the last item that asked for it is lifted. A mount that was read-only
// already is left as it is. Refuses a path that is not a mount point, and the
// filesystem that holds "/". With a journal, each item's remount is recorded
// before it is made, so that a later run can take it over (Adopt) and undo it.
class MountGuard {
public:
    explicit MountGuard(EnforcementJournal* journal = nullptr) : m_journal(journal) {}

    // Nothing when `mountPoint` may be remounted, else why not.
    static std::optional<std::string> Refusal(const std::string& mountPoint);

    MountOutcome Protect(std::int64_t item, const std::string& mountPoint);
    MountOutcome Lift(std::int64_t item);

    // Takes over the remounts an earlier run recorded: a mount still
    // read-only is held for its items, and made writable when the last of
    // them is lifted; a mount writable now is no longer ours.
    void Adopt(std::span<const RemountEntry> entries);

    // The items that hold a mount.
    std::vector<std::int64_t> Items() const;

private:
    std::optional<std::string> Record(std::int64_t item, const std::string& target);
    void Forget(std::int64_t item);

    struct Remounted {
        std::vector<std::int64_t> items;
        unsigned long keptFlags = 0;  // the mount's flags other than read-only
        bool changed = false;         // false when it was read-only already
    };

    EnforcementJournal* m_journal;
    mutable std::mutex m_mutex;
    std::map<std::string, Remounted> m_mounts;
    std::map<std::int64_t, std::string> m_itemMounts;
};
