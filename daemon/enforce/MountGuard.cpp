/*
 * Keeps, per mount point, the items that asked for its read-only bind remount, and per item the
 * one mount it holds; both maps change only under the mutex. Protect remounts read-only on a
 * mount's first item and Lift remounts writable after its last; a mount found read-only already is
 * marked unchanged and never remounted either way. The journal is written before a remount and
 * cleared after the way back, and Adopt rebuilds both maps from it.
 */
#include "daemon/enforce/MountGuard.h"

#include "daemon/enforce/MountTable.h"
#include "platform/RealPath.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace {

// The per-mount flags of a bind remount that keep the mount as it is, but
// for read-only. A bind remount replaces all of them, so each is passed on.
unsigned long PerMountFlags(unsigned long statFlags)
{
    // A mount showing nosuid, nodev and relatime gives MS_NOSUID | MS_NODEV | MS_RELATIME, so only
    // read-only differs after the remount.
    unsigned long flags = 0;
    if (statFlags & ST_NOSUID)
        flags |= MS_NOSUID;
    if (statFlags & ST_NODEV)
        flags |= MS_NODEV;
    if (statFlags & ST_NOEXEC)
        flags |= MS_NOEXEC;
    if (statFlags & ST_NOATIME)
        flags |= MS_NOATIME;
    if (statFlags & ST_NODIRATIME)
        flags |= MS_NODIRATIME;
    if (statFlags & ST_RELATIME)
        flags |= MS_RELATIME;
    // Neither noatime nor relatime means strict atime, which must then be asked for explicitly.
    if ((statFlags & (ST_NOATIME | ST_RELATIME)) == 0)
        flags |= MS_STRICTATIME;
#ifdef ST_NOSYMFOLLOW
    if (statFlags & ST_NOSYMFOLLOW)
        flags |= MS_NOSYMFOLLOW;
#endif
    return flags;
}

MountOutcome Failed(std::string reason)
{
    return MountOutcome{false, std::move(reason)};
}

} // namespace

std::optional<std::string> MountGuard::Refusal(const std::string& mountPoint)
{
    const auto canonical = RealPath(mountPoint);
    if (!canonical)
        return mountPoint + ": " + std::strerror(errno);
    const std::vector<MountEntry> mounts = MountTable::ReadOwn();
    const MountEntry* mount = MountTable::Find(mounts, *canonical);
    if (mount == nullptr)
        return *canonical + " is not a mount point of its own";
    const MountEntry* root = MountTable::Find(mounts, "/");
    // Besides "/" itself, any mount of the root's device is refused, such as a bind mount of a
    // folder of the root filesystem.
    if (*canonical == "/" || (root != nullptr && root->device == mount->device))
        return *canonical + " holds the root filesystem";
    return std::nullopt;
}

MountOutcome MountGuard::Protect(std::int64_t item, const std::string& mountPoint)
{
    if (auto refusal = Refusal(mountPoint))
        return Failed(*refusal);
    const std::string target = *RealPath(mountPoint);

    std::lock_guard lock(m_mutex);
    // Asking again for the same mount succeeds without change; an item holds at most one mount, so
    // a second one is refused.
    if (const auto known = m_itemMounts.find(item); known != m_itemMounts.end()) {
        if (known->second == target)
            return MountOutcome{true, {}};
        return Failed("the item protects " + known->second + " already");
    }
    auto found = m_mounts.find(target);
    if (found == m_mounts.end()) {
        struct statvfs status {};
        if (::statvfs(target.c_str(), &status) != 0)
            return Failed(target + ": " + std::strerror(errno));
        Remounted remounted;
        remounted.keptFlags = PerMountFlags(status.f_flag);
        // A mount already read-only is held for the item but never remounted, and no journal entry
        // is written for it.
        remounted.changed = (status.f_flag & ST_RDONLY) == 0;
        if (remounted.changed) {
            // Recorded before the remount, so a crash after it leaves a journal entry; when the
            // remount fails the entry is taken back.
            if (auto failure = Record(item, target))
                return Failed(*failure);
            if (::mount(nullptr, target.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY | remounted.keptFlags, nullptr) != 0) {
                const std::string reason = target + ": cannot remount read-only: " + std::strerror(errno);
                Forget(item);
                return Failed(reason);
            }
        }
        found = m_mounts.emplace(target, remounted).first;
    } else if (found->second.changed) {
        if (auto failure = Record(item, target))
            return Failed(*failure);
    }
    found->second.items.push_back(item);
    m_itemMounts[item] = target;
    return MountOutcome{true, {}};
}

MountOutcome MountGuard::Lift(std::int64_t item)
{
    std::lock_guard lock(m_mutex);
    const auto listed = m_itemMounts.find(item);
    if (listed == m_itemMounts.end())
        return MountOutcome{true, {}};
    const std::string target = listed->second;
    m_itemMounts.erase(listed);
    const auto found = m_mounts.find(target);
    if (found == m_mounts.end())
        return MountOutcome{true, {}};
    std::erase(found->second.items, item);
    // Other items still hold the mount: only this item's journal entry goes.
    if (!found->second.items.empty()) {
        Forget(item);
        return MountOutcome{true, {}};
    }
    const Remounted remounted = found->second;
    // Erased before the remount back; if that fails the item's entry stays in the journal, and a
    // later start finds the mount still read-only and holds it again.
    m_mounts.erase(found);
    if (remounted.changed && ::mount(nullptr, target.c_str(), nullptr, MS_REMOUNT | MS_BIND | remounted.keptFlags, nullptr) != 0)
        return Failed(target + ": cannot remount writable: " + std::strerror(errno));
    Forget(item);
    return MountOutcome{true, {}};
}

void MountGuard::Adopt(std::span<const RemountEntry> entries)
{
    std::lock_guard lock(m_mutex);
    for (const RemountEntry& entry : entries) {
        struct statvfs status {};
        const bool readOnly = ::statvfs(entry.mountPoint.c_str(), &status) == 0 && (status.f_flag & ST_RDONLY) != 0;
        // A mount writable now, or a second entry for an item already placed, is dropped from the
        // journal and not held.
        if (!readOnly || m_itemMounts.contains(entry.item)) {
            Forget(entry.item);
            continue;
        }
        auto [found, added] = m_mounts.try_emplace(entry.mountPoint);
        if (added) {
            found->second.keptFlags = PerMountFlags(status.f_flag);
            // An entry in the journal means an earlier run made the mount read-only, so it is
            // marked changed and made writable after its last item.
            found->second.changed = true;
        }
        found->second.items.push_back(entry.item);
        m_itemMounts[entry.item] = entry.mountPoint;
    }
}

std::vector<std::int64_t> MountGuard::Items() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::int64_t> items;
    for (const auto& [item, mount] : m_itemMounts)
        items.push_back(item);
    return items;
}

std::optional<std::string> MountGuard::Record(std::int64_t item, const std::string& target)
{
    // Without a journal nothing is recorded, and the remount goes ahead.
    if (m_journal == nullptr)
        return std::nullopt;
    try {
        m_journal->RecordRemount(RemountEntry{item, target});
    } catch (const std::exception& error) {
        return std::string("cannot record the remount: ") + error.what();
    }
    return std::nullopt;
}

void MountGuard::Forget(std::int64_t item)
{
    if (m_journal == nullptr)
        return;
    try {
        m_journal->ForgetRemount(item);
    } catch (const std::exception&) {
        // Kept in the journal: the next start finds the mount writable and drops it.
    }
}
