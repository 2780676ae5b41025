/*
 * Puts one item's protection in force by its category and takes it off again, through four guards:
 * ImmutableGuard for the attribute on a file or folder tree, FanotifyGuard for the marks of full
 * protection, MountGuard for a read-only remount of a drive, and TamperGuard once GuardTampering
 * has set it up. Apply resolves the path, follows a recorded object that has moved, checks the
 * guarded paths, then opens the object once and checks what was opened before any guard acts on
 * it. Lift asks every guard in turn and merges their failures into one result.
 */
#include "daemon/enforce/ItemEnforcer.h"

#include "daemon/enforce/ProtectionSafety.h"
#include "daemon/enforce/NoSymlinkOpen.h"
#include "platform/RealPath.h"
#include "platform/Sysroot.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>

namespace {

EnforcementResult Failure(std::string reason, std::vector<WalkSkip> notes = {})
{
    return EnforcementResult{false, std::move(reason), std::move(notes)};
}

// An empty path, as PathOfDescriptor gives when the kernel reports none, reads as unknown rather
// than as empty quotes.
std::string QuotedPath(const std::string& path)
{
    return path.empty() ? std::string("unknown") : "\"" + path + "\"";
}

} // namespace

ItemEnforcer::ItemEnforcer(EnforcementJournal& journal, std::vector<std::string> guarded, FanotifyGuard::DenialLog log)
    : ItemEnforcer(journal, std::move(guarded), SystemFolderList::For(Sysroot()), std::move(log))
{
}

ItemEnforcer::ItemEnforcer(EnforcementJournal& journal, std::vector<std::string> guarded, SystemFolderList system,
                           FanotifyGuard::DenialLog log)
    : m_guarded(std::move(guarded)), m_system(std::move(system)), m_immutable(journal), m_mounts(&journal)
{
    // Without fanotify the enforcer still serves write protection; the reason is kept and returned
    // whenever a full category is asked for.
    try {
        m_fanotify = std::make_unique<FanotifyGuard>(std::move(log));
    } catch (const std::system_error& error) {
        m_fanotifyMissing = error.what();
    }
}

void ItemEnforcer::Adopt(std::span<const JournalEntry> entries, std::span<const RemountEntry> remounts,
                         std::span<const RootEntry> roots, std::span<const DamagedBatch> damaged)
{
    m_immutable.Adopt(entries, roots, damaged);
    m_mounts.Adopt(remounts);
}

std::vector<std::int64_t> ItemEnforcer::RecordedItems() const
{
    // Items of the immutable guard come first; an item holding both an attribute and a mount is
    // listed once.
    std::vector<std::int64_t> items = m_immutable.Items();
    for (const std::int64_t item : m_mounts.Items())
        if (std::find(items.begin(), items.end(), item) == items.end())
            items.push_back(item);
    return items;
}

std::string ItemEnforcer::Resolve(const std::string& hostPath)
{
    // An invalid path or the root is returned as it stands, normalized when it can be, so that
    // Refusal rejects it with its own reason.
    const auto normal = ProtectionSafety::Normalize(hostPath);
    if (!normal || *normal == "/")
        return normal.value_or(hostPath);
    const std::size_t slash = normal->rfind('/');
    const std::string parent = slash == 0 ? "/" : normal->substr(0, slash);
    const auto folder = RealPath(parent);
    if (!folder)
        return *normal;
    // With /home/u/docs a link to /data, /home/u/docs/report becomes /data/report; a parent
    // resolving to the root turns /etc into /etc, not //etc. A parent that cannot be resolved
    // leaves the normalized path as it is.
    return (*folder == "/" ? "" : *folder) + normal->substr(slash);
}

std::optional<std::string> ItemEnforcer::Refusal(const std::string& hostPath) const
{
    // The guarded paths are resolved on every call, like the item's path, so both sides are
    // compared with the links as they are now.
    std::vector<std::string> guarded;
    for (const std::string& entry : m_guarded)
        guarded.push_back(Resolve(entry));
    return ProtectionSafety::Refusal(Resolve(hostPath), guarded);
}

EnforcementResult ItemEnforcer::Apply(std::int64_t item, ItemCategory category, const std::string& hostPath)
{
    if (!IsValidCategory(category))
        return Failure("unknown item category");
    std::string path = Resolve(hostPath);
    std::optional<InodeKey> expected;
    std::vector<WalkSkip> notes;
    // Drive categories never consult the recorded root; for a path item protected before, the
    // recorded handle decides which object is meant, and its key is checked against the object
    // opened below.
    if (const auto recorded = IsDriveCategory(category) ? std::nullopt : m_immutable.RecordedRoot(item)) {
        // Protected before: only the object recorded then is protected
        // again, wherever it is now, never what the path leads to instead.
        expected = recorded->Key();
        // A returned path means the object moved and is protected where it is now; no path but a
        // note means it is lost and the item fails; no path and no note means the path still leads
        // to it.
        if (auto moved = RecordedObjectElsewhere(item, path, *recorded, notes))
            path = std::move(*moved);
        else if (!notes.empty())
            return Failure(notes.front().reason, notes);
    }
    if (auto refusal = Refusal(path))
        return Failure(*refusal, notes);
    if (IsDriveCategory(category)) {
        const UniqueFd drive = OpenWithoutSymlinks(path, O_PATH);
        if (auto refusal = RefusalOfObject(category, drive, path))
            return Failure(*refusal, notes);
        return ApplyDrive(item, category, path);
    }
    // The object is opened once; the checks, the immutable walk and the
    // marks all act on this one descriptor.
    const OpenedInode root = TreeWalker::OpenRoot(path);
    if (auto refusal = RefusalOfObject(category, root.fd, path, root.error, root.reason))
        return Failure(*refusal, notes);
    // Another object sits at the path now, for instance one put there after
    // RecordedObjectElsewhere looked; it is never protected in place of the recorded one.
    if (expected && root.key != *expected)
        return Failure(path + ": not the object recorded for the item", notes);
    EnforcementResult result = ApplyPath(item, category, root, path);
    result.notes.insert(result.notes.begin(), notes.begin(), notes.end());
    return result;
}

std::optional<std::string> ItemEnforcer::RecordedObjectElsewhere(std::int64_t item, const std::string& path,
                                                                 const FileHandle& recorded,
                                                                 std::vector<WalkSkip>& notes) const
{
    // A match of device and inode with the recorded key means nothing moved, and no note is added;
    // a path that cannot be opened counts as leading elsewhere.
    const UniqueFd object = OpenWithoutSymlinks(path, O_PATH);
    struct stat status {};
    if (object.Valid() && ::fstat(object.Get(), &status) == 0 &&
        InodeKey{status.st_dev, status.st_ino} == recorded.Key())
        return std::nullopt;
    const auto now = recorded.CurrentPath();
    if (!now) {
        notes.push_back({path, "the path no longer leads to the object of item " + std::to_string(item) +
                                   ", which cannot be found: nothing is protected"});
        return std::nullopt;
    }
    notes.push_back({path, "the path no longer leads to the object of item " + std::to_string(item) +
                               "; that object is protected where it is now, " + QuotedPath(*now)});
    return now;
}

// Checks the object the path names now, opened once and without following a
// link: a link swapped in since the path was resolved fails the open, and
// the system's folders are compared with the path the kernel gives for the
// open object, not with the string that was asked.
std::optional<std::string> ItemEnforcer::RefusalOfObject(ItemCategory category, const UniqueFd& object,
                                                         const std::string& path, int openError,
                                                         const std::string& openReason) const
{
    if (!object.Valid()) {
        // errno is read only when no open error was passed, so it must still be the one the open
        // left; OpenRoot passes its own error instead.
        const int error = openError != 0 ? openError : errno;
        if (error == ELOOP)
            return path + ": a symbolic link lies on the way (changed since it was resolved?)";
        return path + ": " + (openReason.empty() ? std::string(std::strerror(error)) : openReason);
    }
    const std::string opened = PathOfDescriptor(object.Get());
    // An exact comparison: a rename or a changed parent between resolving and opening refuses the
    // item, and so does an unknown path, which comes back empty.
    if (opened != path)
        return path + " moved while it was checked (now " + QuotedPath(opened) + ")";
    if (auto refusal = Refusal(opened))
        return refusal;
    return m_system.Refusal(category, object.Get(), opened);
}

EnforcementResult ItemEnforcer::ApplyDrive(std::int64_t item, ItemCategory category, const std::string& path)
{
    if (category == WriteDrive) {
        const MountOutcome outcome = m_mounts.Protect(item, path);
        return EnforcementResult{outcome.ok, outcome.reason, {}};
    }
    if (!m_fanotify)
        return Failure(m_fanotifyMissing);
    const FanotifyOutcome outcome = m_fanotify->ProtectFilesystem(item, path);
    return EnforcementResult{outcome.ok, outcome.reason, {}};
}

EnforcementResult ItemEnforcer::ApplyPath(std::int64_t item, ItemCategory category, const OpenedInode& root,
                                          const std::string& path)
{
    if (IsFolderCategory(category) != S_ISDIR(root.mode))
        return Failure(path + (IsFolderCategory(category) ? " is not a folder" : " is a folder"));
    // Checked before the walk, so a full item that cannot be marked never sets the attribute.
    if (IsFullCategory(category) && !m_fanotify)
        return Failure(m_fanotifyMissing);

    const ProtectOutcome written = m_immutable.Protect(item, root, path);
    if (!written.ok)
        return Failure(written.failedPath + ": " + written.reason, written.skipped);
    if (!IsFullCategory(category)) {
        EnforcementResult result{true, {}, written.skipped};
        if (m_tamper)
            if (auto unguarded = m_tamper->Guard(item, path, root.key))
                result.notes.push_back({path, "not guarded against tampering: " + *unguarded});
        return result;
    }
    // The tree is frozen now, so the marks cover all of it.
    const FanotifyOutcome full = m_fanotify->ProtectPath(item, root, path);
    // When the marks fail, the attribute set above is lifted again, so a failed full item leaves
    // nothing in force.
    if (!full.ok) {
        m_immutable.Lift(item);
        return Failure(full.failedPath + ": " + full.reason, full.skipped);
    }
    return EnforcementResult{true, {}, written.skipped};
}

EnforcementResult ItemEnforcer::Lift(std::int64_t item)
{
    EnforcementResult result{true, {}, {}};
    // Unguarded first, so the flags the lift clears are not taken for tampering.
    if (m_tamper)
        m_tamper->Release(item);
    if (m_fanotify)
        m_fanotify->Lift(item);
    // Every guard is asked even after one fails. A failed mount lift sets the reason; inodes that
    // could not be restored then override it, their notes replacing any before, and the lift's
    // other notes come last.
    if (const MountOutcome mount = m_mounts.Lift(item); !mount.ok)
        result = Failure(mount.reason);
    const LiftOutcome lifted = m_immutable.Lift(item);
    if (!lifted.unreachable.empty()) {
        result.ok = false;
        result.reason = "some recorded inodes could not be restored";
        result.notes = lifted.unreachable;
    }
    result.notes.insert(result.notes.end(), lifted.notes.begin(), lifted.notes.end());
    return result;
}

std::optional<std::string> ItemEnforcer::GuardTampering(TamperGuard::Report report, TamperSettings settings)
{
    try {
        // The new guard replaces an earlier one only once it is built; a constructor that throws
        // leaves any earlier guard in place.
        m_tamper = std::make_unique<TamperGuard>(m_immutable, std::move(report), settings);
    } catch (const std::system_error& error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

void ItemEnforcer::Forget(std::int64_t item)
{
    m_immutable.Forget(item);
}
