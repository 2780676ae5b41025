#include "daemon/enforce/TamperGuard.h"

#include "daemon/enforce/InodeFlags.h"
#include "daemon/enforce/NoSymlinkOpen.h"
#include "daemon/enforce/ProtectionSafety.h"
#include "daemon/enforce/TreeWalker.h"
#include "platform/SystemError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr std::uint64_t kEntryEvents = FAN_CREATE | FAN_DELETE | FAN_MOVED_FROM | FAN_MOVED_TO;
constexpr std::uint64_t kOwnEvents = FAN_MODIFY | FAN_CLOSE_WRITE | FAN_ATTRIB | FAN_MOVE_SELF | FAN_DELETE_SELF;
// A folder: its own changes, its entries', and those of the files in it.
constexpr std::uint64_t kFolderMask = kOwnEvents | kEntryEvents | FAN_ONDIR | FAN_EVENT_ON_CHILD;
// A file marked itself: a file item, or a file with links outside its folder.
constexpr std::uint64_t kFileMask = kOwnEvents;

// The sweep wakes this often and checks its share of the pass each time.
constexpr std::chrono::milliseconds kSliceInterval{100};
constexpr std::size_t kMaxSlice = 1024;

std::string FsidBytes(const void* fsid)
{
    return std::string(static_cast<const char*>(fsid), 8);
}

// The key of a file handle: the filesystem's id, the handle's type and its
// bytes, as fanotify reports them and as name_to_handle_at gives them.
std::string HandleKey(const std::string& fsid, int type, const unsigned char* bytes, std::size_t size)
{
    std::string key = fsid;
    key.append(reinterpret_cast<const char*>(&type), sizeof(type));
    key.append(reinterpret_cast<const char*>(bytes), size);
    return key;
}

std::string HandleOf(int fd)
{
    struct statfs filesystem {};
    if (::fstatfs(fd, &filesystem) != 0)
        return {};
    alignas(file_handle) unsigned char buffer[sizeof(file_handle) + MAX_HANDLE_SZ];
    auto* handle = reinterpret_cast<file_handle*>(buffer);
    handle->handle_bytes = MAX_HANDLE_SZ;
    int mountId = 0;
    if (::name_to_handle_at(fd, "", handle, &mountId, AT_EMPTY_PATH) != 0)
        return {};
    return HandleKey(FsidBytes(&filesystem.f_fsid), handle->handle_type, handle->f_handle, handle->handle_bytes);
}

// Reads the records of one event: the folder's handle and the name in it,
// and the handle of the object itself.
void ReadRecords(const char* event, std::size_t metadataLength, std::size_t eventLength, std::string& folder,
                 std::string& name, std::string& object)
{
    std::size_t offset = metadataLength;
    while (offset + sizeof(fanotify_event_info_header) <= eventLength) {
        fanotify_event_info_header header;
        std::memcpy(&header, event + offset, sizeof(header));
        if (header.len < sizeof(header) || offset + header.len > eventLength)
            return;
        const char* record = event + offset;
        const std::size_t handleAt = sizeof(fanotify_event_info_header) + sizeof(__kernel_fsid_t);
        const bool isFid = header.info_type == FAN_EVENT_INFO_TYPE_FID ||
                           header.info_type == FAN_EVENT_INFO_TYPE_DFID_NAME ||
                           header.info_type == FAN_EVENT_INFO_TYPE_DFID;
        if (isFid && header.len >= handleAt + sizeof(file_handle)) {
            file_handle handle;
            std::memcpy(&handle, record + handleAt, sizeof(handle));
            const std::size_t bytesAt = handleAt + sizeof(file_handle);
            if (bytesAt + handle.handle_bytes <= header.len) {
                const std::string key =
                    HandleKey(FsidBytes(record + sizeof(fanotify_event_info_header)), handle.handle_type,
                              reinterpret_cast<const unsigned char*>(record + bytesAt), handle.handle_bytes);
                if (header.info_type == FAN_EVENT_INFO_TYPE_FID) {
                    object = key;
                } else {
                    folder = key;
                    const char* text = record + bytesAt + handle.handle_bytes;
                    if (header.info_type == FAN_EVENT_INFO_TYPE_DFID_NAME)
                        name.assign(text, ::strnlen(text, header.len - (bytesAt + handle.handle_bytes)));
                }
            }
        }
        offset += header.len;
    }
}

TamperKind KindOf(std::uint64_t mask)
{
    if ((mask & FAN_CREATE) != 0)
        return TamperKind::Create;
    if ((mask & (FAN_DELETE | FAN_DELETE_SELF)) != 0)
        return TamperKind::Delete;
    if ((mask & (FAN_MOVED_FROM | FAN_MOVED_TO | FAN_MOVE_SELF)) != 0)
        return TamperKind::Rename;
    if ((mask & (FAN_MODIFY | FAN_CLOSE_WRITE)) != 0)
        return TamperKind::Write;
    return TamperKind::Attributes;
}

std::chrono::nanoseconds ThreadCpu()
{
    timespec now {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

void WriteFully(int fd, const void* data, std::size_t size)
{
    while (::write(fd, data, size) < 0 && errno == EINTR) {
    }
}

} // namespace

TamperGuard::TamperGuard(ImmutableGuard& immutable, Report report, TamperSettings settings)
    : m_immutable(immutable), m_settings(settings), m_ownPid(::getpid()), m_reports(std::move(report))
{
    // Names and handles of the folder and of the entry itself; the target's
    // handle (for entries created, deleted or moved) where the kernel has it.
    const unsigned int flags = FAN_CLASS_NOTIF | FAN_CLOEXEC | FAN_NONBLOCK | FAN_UNLIMITED_MARKS;
    m_group.Reset(::fanotify_init(flags | FAN_REPORT_DFID_NAME_TARGET, O_RDONLY | O_CLOEXEC));
    if (!m_group.Valid() && errno == EINVAL)
        m_group.Reset(::fanotify_init(flags | FAN_REPORT_DFID_NAME | FAN_REPORT_FID, O_RDONLY | O_CLOEXEC));
    if (!m_group.Valid())
        ThrowErrno("fanotify with file handles is not available");
    m_stop.Reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!m_stop.Valid())
        ThrowErrno("eventfd");
    m_reader = std::thread([this] { Run(); });
}

TamperGuard::~TamperGuard()
{
    const std::uint64_t one = 1;
    WriteFully(m_stop.Get(), &one, sizeof(one));
    m_reader.join();
    m_group.Reset();
    m_reports.Stop();
}

std::optional<std::string> TamperGuard::Guard(std::int64_t item, const std::string& given,
                                              std::optional<InodeKey> expected)
{
    const std::string path = ProtectionSafety::Normalize(given).value_or(given);
    std::lock_guard lock(m_mutex);
    if (m_items.contains(item))
        return std::nullopt;
    m_items[item];
    auto failure = GuardTree(item, path, expected);
    if (failure)
        ReleaseLocked(item);
    return failure;
}

std::optional<std::string> TamperGuard::GuardTree(std::int64_t item, const std::string& root,
                                                  std::optional<InodeKey> expected)
{
    std::optional<std::string> failure;
    TreeWalker walker;
    const WalkReport report = walker.Walk(root, [&](const WalkEntry& entry) {
        if (entry.fd < 0)
            return true;  // cannot carry the flag; its folder keeps it in place
        auto [found, added] = m_inodes.try_emplace(entry.key);
        Guarded& guarded = found->second;
        if (std::find(guarded.items.begin(), guarded.items.end(), item) != guarded.items.end())
            return true;
        guarded.items.push_back(item);
        m_items[item].push_back(entry.key);
        if (added) {
            guarded.path = entry.path;
            guarded.folder = S_ISDIR(entry.mode);
            guarded.handle = HandleOf(entry.fd);
            if (!guarded.handle.empty()) {
                m_handles.insert_or_assign(guarded.handle, entry.key);
                auto& mountFd = m_mountFds[guarded.handle.substr(0, 8)];
                if (!mountFd.Valid())
                    mountFd.Reset(::fcntl(entry.fd, F_DUPFD_CLOEXEC, 0));
            }
        }
        const bool needsMark = guarded.folder || entry.links > 1 || entry.path == root;
        if (!needsMark || guarded.marked)
            return true;
        if (guarded.handle.empty()) {
            failure = entry.path + ": the filesystem gives no file handle";
            return false;
        }
        const std::uint64_t mask = guarded.folder ? kFolderMask : kFileMask;
        if (::fanotify_mark(m_group.Get(), FAN_MARK_ADD, mask, entry.fd, nullptr) != 0) {
            failure = entry.path + ": cannot place a notification mark: " + std::strerror(errno);
            return false;
        }
        guarded.marked = true;
        return true;
    }, expected);
    if (!failure && !report.Ok())
        failure = report.errorPath + ": " + report.reason;
    return failure;
}

void TamperGuard::Release(std::int64_t item)
{
    std::lock_guard lock(m_mutex);
    ReleaseLocked(item);
}

void TamperGuard::ReleaseLocked(std::int64_t item)
{
    const auto listed = m_items.find(item);
    if (listed == m_items.end())
        return;
    const std::vector<InodeKey> keys = std::move(listed->second);
    m_items.erase(listed);
    for (const InodeKey& key : keys) {
        const auto found = m_inodes.find(key);
        if (found == m_inodes.end())
            continue;
        std::erase(found->second.items, item);
        if (found->second.items.empty())
            Forget(key);
    }
}

// Drops an inode no item guards any more, with its mark.
void TamperGuard::Forget(const InodeKey& key)
{
    const auto found = m_inodes.find(key);
    if (found == m_inodes.end())
        return;
    Guarded& guarded = found->second;
    if (guarded.marked) {
        const UniqueFd fd = OpenGuarded(guarded, O_RDONLY | O_NONBLOCK);
        if (fd.Valid())
            ::fanotify_mark(m_group.Get(), FAN_MARK_REMOVE, guarded.folder ? kFolderMask : kFileMask, fd.Get(),
                            nullptr);
    }
    if (!guarded.handle.empty())
        m_handles.erase(guarded.handle);
    m_inodes.erase(found);
}

bool TamperGuard::Guards(const InodeKey& key) const
{
    std::lock_guard lock(m_mutex);
    return m_inodes.contains(key);
}

std::size_t TamperGuard::GuardedInodes() const
{
    std::lock_guard lock(m_mutex);
    return m_inodes.size();
}

SweepStatistics TamperGuard::Sweeps() const
{
    std::lock_guard lock(m_mutex);
    return m_statistics;
}

void TamperGuard::Run()
{
    auto nextSlice = std::chrono::steady_clock::now() + kSliceInterval;
    auto lastCpu = ThreadCpu();
    for (;;) {
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nextSlice -
                                                                                std::chrono::steady_clock::now());
        pollfd waits[2] = {{m_group.Get(), POLLIN, 0}, {m_stop.Get(), POLLIN, 0}};
        if (::poll(waits, 2, static_cast<int>(std::max<long>(0, wait.count()))) < 0 && errno != EINTR)
            continue;
        if (waits[1].revents != 0)
            return;
        if (waits[0].revents != 0)
            DrainEvents();
        if (std::chrono::steady_clock::now() < nextSlice)
            continue;
        // Events first, so that the sweep never reports what an event
        // waiting in the queue tells better.
        DrainEvents();
        SweepSlice();
        // Everything this thread did since the last slice counts against the
        // share: the next slice waits long enough to keep within it, and
        // never less than the interval.
        const auto threadCpu = ThreadCpu();
        const auto spent = threadCpu - std::exchange(lastCpu, threadCpu);
        {
            std::lock_guard lock(m_mutex);
            m_statistics.threadCpu = threadCpu;
        }
        const auto earned = std::chrono::duration_cast<std::chrono::nanoseconds>(spent / m_settings.cpuShare);
        nextSlice = std::chrono::steady_clock::now() +
                    std::max<std::chrono::nanoseconds>(earned, kSliceInterval);
    }
}

void TamperGuard::DrainEvents()
{
    alignas(fanotify_event_metadata) char buffer[32768];
    for (;;) {
        const ssize_t length = ::read(m_group.Get(), buffer, sizeof(buffer));
        if (length <= 0)
            return;
        HandleBuffer(buffer, length);
    }
}

void TamperGuard::HandleBuffer(const char* buffer, long length)
{
    std::lock_guard lock(m_mutex);
    long offset = 0;
    while (offset + static_cast<long>(sizeof(fanotify_event_metadata)) <= length) {
        fanotify_event_metadata event;
        std::memcpy(&event, buffer + offset, sizeof(event));
        if (event.event_len < sizeof(event) || offset + static_cast<long>(event.event_len) > length)
            break;
        const char* start = buffer + offset;
        offset += event.event_len;
        if (event.fd >= 0)
            ::close(event.fd);
        if ((event.mask & FAN_Q_OVERFLOW) != 0) {
            m_sweepAll = true;  // events were lost: only a whole sweep finds what they told
            continue;
        }
        if (event.pid == m_ownPid)
            continue;  // the daemon's own work
        EventNames names;
        ReadRecords(start, event.metadata_len, event.event_len, names.folderHandle, names.name, names.objectHandle);
        HandleEvent(event.mask, event.pid, names);
    }
}

// The guarded inode at `path` now, if any.
std::optional<InodeKey> TamperGuard::FindAt(const std::string& path) const
{
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        return std::nullopt;
    const InodeKey key{status.st_dev, status.st_ino};
    return m_inodes.contains(key) ? std::optional<InodeKey>(key) : std::nullopt;
}

std::optional<InodeKey> TamperGuard::Find(const std::string& handle) const
{
    if (handle.empty())
        return std::nullopt;
    const auto found = m_handles.find(handle);
    if (found == m_handles.end())
        return std::nullopt;
    return found->second;
}

void TamperGuard::HandleEvent(std::uint64_t mask, pid_t pid, const EventNames& names)
{
    const auto folder = Find(names.folderHandle);
    const bool named = !names.name.empty() && names.name != ".";
    auto object = Find(names.objectHandle);
    if (!object && folder && named)
        object = FindAt(m_inodes.at(*folder).path + "/" + names.name);
    // The folder's flag first: nothing changes in a folder that keeps it.
    const FlagState folderState = folder ? RestoreFlag(*folder) : FlagState::Set;
    std::optional<TamperEvent> finding;
    if (folder && named && (mask & kEntryEvents) != 0)
        finding = HandleEntryChange(mask, *folder, names.name, object);
    else if (object)
        finding = HandleOwnChange(mask, *object);
    if (!finding && folder && folderState == FlagState::Restored) {
        finding = Finding(*folder, KindOf(mask), TamperOutcome::Restored);
        if (named)
            finding->path += "/" + names.name;
    }
    if (finding) {
        finding->pid = pid;
        m_reports.Push(std::move(*finding));
    }
}

std::optional<TamperEvent> TamperGuard::HandleEntryChange(std::uint64_t mask, const InodeKey& folder,
                                                          const std::string& name, std::optional<InodeKey> child)
{
    const std::string path = m_inodes.at(folder).path + "/" + name;
    if ((mask & (FAN_CREATE | FAN_MOVED_TO)) != 0) {
        if (!child) {
            InodeKey added;
            const TamperOutcome outcome = Annex(folder, path, added);
            TamperEvent event = Finding(added, TamperKind::Create, outcome);
            event.path = path;
            return event;
        }
        // A guarded inode linked or moved here from inside a guarded tree.
        const std::string before = m_inodes.at(*child).path;
        if ((mask & FAN_MOVED_TO) != 0 && before != path)
            Relocate(*child, path);
        if (RestoreFlag(*child) != FlagState::Restored)
            return std::nullopt;
        TamperEvent event = Finding(*child, TamperKind::Rename, TamperOutcome::Restored);
        event.path = before;
        event.target = path;
        return event;
    }
    if (!child)
        return std::nullopt;  // nothing of ours had that name
    if ((mask & FAN_MOVED_FROM) != 0)
        return Rename(*child);
    const FlagState state = RestoreFlag(*child);
    if (state == FlagState::Gone) {
        TamperEvent event = Finding(*child, TamperKind::Delete, TamperOutcome::Lost);
        Forget(*child);
        m_immutable.ForgetGone(*child);
        return event;
    }
    if (state == FlagState::Set)
        return std::nullopt;
    // Another link of the inode is left: it gets its flag back.
    return Finding(*child, TamperKind::Delete,
                   state == FlagState::Failed ? TamperOutcome::Failed : TamperOutcome::Restored);
}

std::optional<TamperEvent> TamperGuard::HandleOwnChange(std::uint64_t mask, const InodeKey& key)
{
    if ((mask & FAN_MOVE_SELF) != 0)
        return Rename(key);
    const FlagState state = RestoreFlag(key);
    if (state == FlagState::Gone) {
        TamperEvent event = Finding(key, TamperKind::Delete, TamperOutcome::Lost);
        Forget(key);
        m_immutable.ForgetGone(key);
        return event;
    }
    if (state == FlagState::Set)
        return std::nullopt;  // put back already, by an earlier event of the same change
    return Finding(key, KindOf(mask & ~static_cast<std::uint64_t>(kEntryEvents)),
                   state == FlagState::Restored ? TamperOutcome::Restored : TamperOutcome::Failed);
}

// A guarded inode left its name: it is followed to where it is now, inside
// the tree or not, keeps being guarded there and gets its flag back.
std::optional<TamperEvent> TamperGuard::Rename(const InodeKey& key)
{
    const std::string before = m_inodes.at(key).path;
    const auto now = CurrentPath(key);
    if (!now) {
        // A file's handle may not tell its path (a dentry not connected
        // yet): it is lost only when the inode itself is gone.
        const FlagState state = RestoreFlag(key);
        if (state == FlagState::Set)
            return std::nullopt;
        if (state != FlagState::Gone)
            return Finding(key, TamperKind::Rename,
                           state == FlagState::Restored ? TamperOutcome::Restored : TamperOutcome::Failed);
        TamperEvent event = Finding(key, TamperKind::Rename, TamperOutcome::Lost);
        Forget(key);
        m_immutable.ForgetGone(key);
        return event;
    }
    if (*now != before)
        Relocate(key, *now);
    const FlagState state = RestoreFlag(key);
    if (state == FlagState::Set)
        return std::nullopt;  // told already, or moved with a folder above the item: no tampering
    TamperEvent event = Finding(key, TamperKind::Rename,
                                state == FlagState::Failed ? TamperOutcome::Failed : TamperOutcome::Restored);
    event.path = before;
    event.target = *now;
    return event;
}

TamperEvent TamperGuard::Finding(const InodeKey& key, TamperKind kind, TamperOutcome outcome)
{
    TamperEvent event;
    event.key = key;
    event.kind = kind;
    event.outcome = outcome;
    if (const auto found = m_inodes.find(key); found != m_inodes.end())
        event.path = found->second.path;
    return event;
}

UniqueFd TamperGuard::OpenGuarded(const Guarded& guarded, int flags) const
{
    if (guarded.handle.size() > 12) {
        const auto mount = m_mountFds.find(guarded.handle.substr(0, 8));
        if (mount != m_mountFds.end()) {
            alignas(file_handle) unsigned char buffer[sizeof(file_handle) + MAX_HANDLE_SZ];
            auto* handle = reinterpret_cast<file_handle*>(buffer);
            const std::size_t size = std::min<std::size_t>(guarded.handle.size() - 12, MAX_HANDLE_SZ);
            handle->handle_bytes = static_cast<unsigned int>(size);
            std::memcpy(&handle->handle_type, guarded.handle.data() + 8, sizeof(int));
            std::memcpy(handle->f_handle, guarded.handle.data() + 12, size);
            return UniqueFd(::open_by_handle_at(mount->second.Get(), handle, flags | O_CLOEXEC | O_NOCTTY));
        }
    }
    return UniqueFd(::open(guarded.path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW));
}

// Puts the immutable flag back on a guarded inode, found through its file
// handle wherever it is now.
TamperGuard::FlagState TamperGuard::RestoreFlag(const InodeKey& key)
{
    const auto found = m_inodes.find(key);
    if (found == m_inodes.end())
        return FlagState::Gone;
    const UniqueFd fd = OpenGuarded(found->second, O_RDONLY | O_NONBLOCK);
    if (!fd.Valid())
        return errno == ESTALE || errno == ENOENT ? FlagState::Gone : FlagState::Failed;
    struct stat status {};
    if (::fstat(fd.Get(), &status) != 0)
        return FlagState::Failed;
    if (InodeKey{status.st_dev, status.st_ino} != key || status.st_nlink == 0)
        return FlagState::Gone;
    unsigned int flags = 0;
    if (InodeFlags::Read(fd.Get(), flags) != 0)
        return FlagState::Failed;
    if (InodeFlags::IsImmutable(flags))
        return FlagState::Set;
    return InodeFlags::Write(fd.Get(), InodeFlags::WithImmutable(flags)) == 0 ? FlagState::Restored
                                                                               : FlagState::Failed;
}

// Where a guarded inode is now, from its file handle; nothing when it is gone.
std::optional<std::string> TamperGuard::CurrentPath(const InodeKey& key) const
{
    const auto found = m_inodes.find(key);
    if (found == m_inodes.end())
        return std::nullopt;
    const UniqueFd fd = OpenGuarded(found->second, O_PATH);
    struct stat status {};
    if (!fd.Valid() || ::fstat(fd.Get(), &status) != 0 || status.st_nlink == 0)
        return std::nullopt;
    const std::string path = PathOfDescriptor(fd.Get());
    struct stat atPath {};
    if (path.empty() || path.front() != '/' || ::lstat(path.c_str(), &atPath) != 0 ||
        InodeKey{atPath.st_dev, atPath.st_ino} != key)
        return std::nullopt;
    return path;
}

// A guarded inode (a folder with everything in it) is at `path` now.
void TamperGuard::Relocate(const InodeKey& key, const std::string& path)
{
    Guarded& moved = m_inodes.at(key);
    const std::string before = moved.path;
    if (!moved.folder) {
        moved.path = path;  // a file has nothing below it
    } else {
        for (auto& [other, guarded] : m_inodes)
            if (ProtectionSafety::IsWithin(guarded.path, before))
                guarded.path = path + guarded.path.substr(before.size());
    }
    m_immutable.Moved(key, path, moved.folder);
}

// Something new in a guarded folder: made immutable and recorded for every
// item that guards the folder, and guarded as theirs.
TamperOutcome TamperGuard::Annex(const InodeKey& folder, const std::string& path, InodeKey& added)
{
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        return TamperOutcome::Lost;  // gone again already
    added = InodeKey{status.st_dev, status.st_ino};
    const std::vector<std::int64_t> items = m_inodes.at(folder).items;
    bool ok = true;
    for (const std::int64_t item : items) {
        ok = m_immutable.Extend(item, path).ok && ok;
        ok = !GuardTree(item, path, added) && ok;
    }
    return ok ? TamperOutcome::Added : TamperOutcome::Failed;
}

// The pass spread evenly over the period, a few guarded inodes as well as
// many (a slice's share is kept as a fraction until it makes an inode); small
// slices, so that the wait after each keeps the share of one core over any
// stretch of a few seconds.
std::size_t TamperGuard::SliceSize()
{
    const double slices = std::max(1.0, std::chrono::duration<double>(m_settings.sweepPeriod).count() /
                                            std::chrono::duration<double>(kSliceInterval).count());
    m_sliceCredit = std::min(m_sliceCredit + static_cast<double>(m_inodes.size()) / slices,
                             static_cast<double>(kMaxSlice));
    const auto count = static_cast<std::size_t>(m_sliceCredit);
    m_sliceCredit -= static_cast<double>(count);
    return count;
}

std::chrono::nanoseconds TamperGuard::SweepSlice()
{
    std::lock_guard lock(m_mutex);
    const auto before = ThreadCpu();
    // After lost events, one whole pass at once.
    const std::size_t count = std::exchange(m_sweepAll, false) ? m_inodes.size() + 1 : SliceSize();
    for (std::size_t done = 0; done < count; ++done) {
        if (m_sweepNext >= m_sweepOrder.size()) {
            if (!m_sweepOrder.empty())
                ++m_statistics.passes;
            m_sweepOrder.clear();
            m_sweepOrder.reserve(m_inodes.size());
            for (const auto& [key, guarded] : m_inodes)
                m_sweepOrder.push_back(key);
            m_sweepNext = 0;
            if (m_sweepOrder.empty())
                break;
        }
        Check(m_sweepOrder[m_sweepNext++]);
        ++m_statistics.checked;
    }
    const auto spent = ThreadCpu() - before;
    m_statistics.cpu += spent;
    return spent;
}

// One statx tells whether the inode is still at its path with its flag;
// only when it is not does the sweep open anything.
void TamperGuard::Check(const InodeKey& key)
{
    const auto found = m_inodes.find(key);
    if (found == m_inodes.end())
        return;
    struct statx status {};
    const bool here = ::statx(AT_FDCWD, found->second.path.c_str(), AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC,
                              STATX_INO, &status) == 0 &&
                      InodeKey{makedev(status.stx_dev_major, status.stx_dev_minor), status.stx_ino} == key;
    if (here && (status.stx_attributes_mask & STATX_ATTR_IMMUTABLE) != 0 &&
        (status.stx_attributes & STATX_ATTR_IMMUTABLE) != 0)
        return;
    if (!here) {
        // Moved without an event that told (a folder above the item renamed
        // is no tampering: the flag is still on), or gone.
        if (auto finding = Rename(key)) {
            finding->kind = finding->outcome == TamperOutcome::Lost ? TamperKind::Missing : TamperKind::Rename;
            m_reports.Push(std::move(*finding));
        }
        return;
    }
    const FlagState state = RestoreFlag(key);
    if (state == FlagState::Restored || state == FlagState::Failed)
        m_reports.Push(Finding(key, TamperKind::Cleared,
                               state == FlagState::Restored ? TamperOutcome::Restored : TamperOutcome::Failed));
}
