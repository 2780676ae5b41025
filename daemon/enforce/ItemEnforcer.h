#pragma once

#include "daemon/enforce/EnforcementJournal.h"
#include "daemon/enforce/FanotifyGuard.h"
#include "daemon/enforce/ImmutableGuard.h"
#include "daemon/enforce/ItemEnforcement.h"
#include "daemon/enforce/MountGuard.h"
#include "daemon/enforce/SystemFolders.h"
#include "daemon/enforce/TamperGuard.h"
#include "protocol/ItemCategory.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Enforces the protection of one item by its category, and lifts it:
//   write file or folder: the immutable attribute (ImmutableGuard);
//   full file or folder:  the same, then fanotify marks (FanotifyGuard);
//   write drive:          a read-only bind remount (MountGuard);
//   full drive:           a fanotify filesystem mark.
// Every path is checked first against ProtectionSafety, with symbolic links
// of the folders above resolved on both sides; then the object itself is
// opened once without following any link, and what was opened (its true
// path and its filesystem) is checked against the system's folders, and
// that same descriptor is walked to set the attribute and place the marks.
class ItemEnforcer final : public ItemEnforcement {
public:
    // `guarded`: the paths no item may contain or lie inside. When fanotify
    // permission events are unavailable, full protection fails with the reason.
    ItemEnforcer(EnforcementJournal& journal, std::vector<std::string> guarded, FanotifyGuard::DenialLog log = {});
    // The same with the system's folders of a root other than the sysroot's.
    ItemEnforcer(EnforcementJournal& journal, std::vector<std::string> guarded, SystemFolderList system,
                 FanotifyGuard::DenialLog log = {});

    // Takes over the journal of an earlier run (see ImmutableGuard::Adopt
    // and MountGuard::Adopt).
    void Adopt(std::span<const JournalEntry> entries, std::span<const RemountEntry> remounts = {},
               std::span<const RootEntry> roots = {}, std::span<const DamagedBatch> damaged = {}) override;

    // The items the journal shows as changing something on disk.
    std::vector<std::int64_t> RecordedItems() const override;

    // Nothing when `hostPath` may be protected as far as the guarded paths
    // go, else why not; Apply checks the same first.
    std::optional<std::string> Refusal(const std::string& hostPath) const override;

    // Enforces `item`; on failure nothing of it stays in force.
    EnforcementResult Apply(std::int64_t item, ItemCategory category, const std::string& hostPath) override;

    // Lifts whatever `item` holds; other items sharing inodes keep them.
    EnforcementResult Lift(std::int64_t item) override;
    void Forget(std::int64_t item) override;

    // The fanotify reader's heartbeat; none when fanotify is unavailable.
    const Heartbeat* ReaderHeartbeat() const { return m_fanotify ? &m_fanotify->ReaderHeartbeat() : nullptr; }

    // Guards write-protected files and folders against their flag being
    // cleared (TamperGuard) from now on; nothing, or why it cannot.
    std::optional<std::string> GuardTampering(TamperGuard::Report report, TamperSettings settings = {});

    // The path as it will be protected: the folders above resolved, the final
    // name kept (a symbolic link item is refused, not followed).
    static std::string Resolve(const std::string& hostPath);

private:
    // `object` is `path` opened without following a link; when it is not
    // valid, `openError` (or errno) and `openReason` tell why.
    std::optional<std::string> RefusalOfObject(ItemCategory category, const UniqueFd& object, const std::string& path,
                                               int openError = 0, const std::string& openReason = {}) const;
    EnforcementResult ApplyDrive(std::int64_t item, ItemCategory category, const std::string& path);
    EnforcementResult ApplyPath(std::int64_t item, ItemCategory category, const OpenedInode& root,
                                const std::string& path);
    // Where the object recorded for `item` is, when the path no longer
    // leads to it; notes the move.
    std::optional<std::string> RecordedObjectElsewhere(std::int64_t item, const std::string& path,
                                                       const FileHandle& recorded, std::vector<WalkSkip>& notes) const;

    std::vector<std::string> m_guarded;
    SystemFolderList m_system;
    ImmutableGuard m_immutable;
    MountGuard m_mounts;
    std::unique_ptr<FanotifyGuard> m_fanotify;
    std::string m_fanotifyMissing;
    std::unique_ptr<TamperGuard> m_tamper;  // last: it refers to m_immutable
};
