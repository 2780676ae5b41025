/*
 * Places fanotify permission marks and answers their events. ProtectPath and ProtectFilesystem
 * place marks and count how many items deny each inode and each device. Publish then rebuilds an
 * immutable DenySet snapshot from those counts, and Lift undoes both. A reader thread, started by
 * the constructor, polls the group and a stop eventfd. It answers each permission event with one
 * fstat of the event's fd and one lookup in a snapshot loaded once per read, and it pushes denials
 * to the report queue only after the whole read is answered. Counts, marks and items change only
 * under m_mutex, which the reader never takes; it sees changes only through m_snapshot.
 */
#include "daemon/enforce/FanotifyGuard.h"

#include "daemon/enforce/InodeFlags.h"
#include "daemon/enforce/MountGuard.h"
#include "platform/SystemError.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

// Both opens and execs are permission events here: AnswerAll answers any event whose mask has
// either bit.
constexpr std::uint64_t kPermissionEvents = FAN_OPEN_PERM | FAN_OPEN_EXEC_PERM;
// A folder: opening it (listing) and opening anything directly inside it.
constexpr std::uint64_t kFolderMask = kPermissionEvents | FAN_ONDIR | FAN_EVENT_ON_CHILD;
// A file mark has no FAN_ONDIR and no child events, so only opens of the marked inode itself are
// reported.
constexpr std::uint64_t kFileMask = kPermissionEvents;
// A filesystem mark with FAN_ONDIR reports opens of folders as well as files anywhere on that
// filesystem; Contains then denies them through the device set.
constexpr std::uint64_t kFilesystemMask = kPermissionEvents | FAN_ONDIR;

// ENOSPC from fanotify_mark means the per-user mark limit was reached, so the reason names that
// sysctl; any other errno is shown by its text.
std::string MarkError(int error)
{
    if (error == ENOSPC)
        return "too many fanotify marks (fs.fanotify.max_user_marks)";
    return std::string("cannot place a fanotify mark: ") + std::strerror(error);
}

// Repeats the write only while it is interrupted by a signal (EINTR); any other error ends it
// without a report.
void WriteFully(int fd, const void* data, std::size_t size)
{
    while (::write(fd, data, size) < 0 && errno == EINTR) {
    }
}

// The path the descriptor of an event was opened by, read after the answer
// went out so the denied process does not wait for it.
std::string DescriptorPath(int fd)
{
    // readlink adds no terminator, so the string is built from the returned length; a failure
    // gives an empty path, which DeniedOpen treats as unknown.
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    char target[4096];
    const ssize_t length = ::readlink(link.c_str(), target, sizeof(target));
    return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string();
}

} // namespace

// m_ownPid is taken before the reader starts, so events caused by this process are allowed from
// the first one on.
FanotifyGuard::FanotifyGuard(DenialLog log) : m_ownPid(::getpid()), m_reports(std::move(log))
{
    // The event fds are opened without blocking, so that the event of a FIFO
    // never waits for a writer, and closed on exec.
    m_group.Reset(::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC | FAN_NONBLOCK | FAN_UNLIMITED_QUEUE,
                                  O_RDONLY | O_LARGEFILE | O_NONBLOCK | O_CLOEXEC));
    // Without the group nothing can be enforced, so construction fails with the errno of
    // fanotify_init.
    if (!m_group.Valid())
        ThrowErrno("fanotify permission events are not available");
    // The stop eventfd is the second fd the reader polls; the destructor writes to it to end the
    // loop.
    m_stop.Reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!m_stop.Valid())
        ThrowErrno("eventfd");
    // Every shard starts as an empty set before the first snapshot is stored, so Contains can
    // dereference any shard, and the reader, started last, never loads a null snapshot.
    auto empty = std::make_shared<DenySet>();
    for (auto& shard : empty->inodes)
        shard = std::make_shared<const InodeSet>();
    m_snapshot.store(std::move(empty));
    // The thread starts only after the group, the stop fd and the snapshot exist, because ReadLoop
    // uses all three at once.
    m_reader = std::thread([this] { ReadLoop(); });
}

// Order matters: signal stop, join the reader so no answer is written to a closed group, close the
// group so the kernel allows pending opens, and stop the reports last, after every denial the
// reader pushed is queued.
FanotifyGuard::~FanotifyGuard()
{
    const std::uint64_t one = 1;
    WriteFully(m_stop.Get(), &one, sizeof(one));
    m_reader.join();
    m_group.Reset();
    m_reports.Stop();
}

void FanotifyGuard::ReadLoop()
{
    alignas(fanotify_event_metadata) char buffer[16384];
    for (;;) {
        // Beaten every round, including after an idle poll timeout, so the heartbeat tells a live
        // idle reader from one that stopped going round.
        m_readerBeat.Beat();
        pollfd waits[2] = {{m_group.Get(), POLLIN, 0}, {m_stop.Get(), POLLIN, 0}};
        // A timeout or a poll error such as EINTR simply starts the next round.
        if (::poll(waits, 2, static_cast<int>(Heartbeat::kIdlePeriod.count())) <= 0)
            continue;
        // The stop fd is checked before reading, so a stop ends the loop even while events are
        // waiting.
        if (waits[1].revents != 0)
            return;
        // The group is non-blocking: a read that finds nothing returns -1 and is ignored. One read
        // can carry many events.
        const ssize_t length = ::read(m_group.Get(), buffer, sizeof(buffer));
        if (length > 0)
            AnswerAll(buffer, length);
    }
}

void FanotifyGuard::AnswerAll(const char* buffer, long length)
{
    // Loaded once, so every event in this buffer is decided against the same deny sets, even if
    // Publish swaps in another meanwhile.
    const std::shared_ptr<const DenySet> denied = m_snapshot.load();
    std::vector<DeniedOpen> denials;
    long offset = 0;
    // Walks the records by event_len. memcpy copies each header out, so alignment at the offset
    // does not matter. A length shorter than the header, or one running past the end, stops the
    // walk, since no later offset can be trusted.
    while (offset + static_cast<long>(sizeof(fanotify_event_metadata)) <= length) {
        fanotify_event_metadata event;
        std::memcpy(&event, buffer + offset, sizeof(event));
        if (event.event_len < sizeof(event) || offset + static_cast<long>(event.event_len) > length)
            break;
        offset += event.event_len;
        // An overflow event carries no fd (FAN_NOFD is negative), so after it is counted the next
        // check skips it.
        if ((event.mask & FAN_Q_OVERFLOW) != 0)
            NoteOverflow();
        if (event.fd < 0)
            continue;
        if ((event.mask & kPermissionEvents) != 0) {
            InodeKey key;
            // Events from this process are allowed without a lookup, so the daemon can still open
            // what it protects. Decide fills key only when fstat succeeds, and a failed fstat
            // allows the open.
            const bool deny = event.pid != m_ownPid && Decide(event.fd, *denied, key);
            // The answer goes out before any path is read or any report is made, so the opener
            // waits only for the fstat and the lookup.
            const fanotify_response response{event.fd, static_cast<std::uint32_t>(deny ? FAN_DENY : FAN_ALLOW)};
            WriteFully(m_group.Get(), &response, sizeof(response));
            // The path is read only when the report queue is active, and before close, while the
            // fd still names the inode.
            if (deny)
                denials.push_back(DeniedOpen{event.pid, key, (event.mask & FAN_OPEN_EXEC_PERM) != 0,
                                             m_reports.Active() ? DescriptorPath(event.fd) : std::string()});
        }
        ::close(event.fd);
    }
    // Denials are handed over only after every event of the buffer has been answered and closed.
    for (DeniedOpen& denial : denials)
        m_reports.Push(std::move(denial));
}

void FanotifyGuard::NoteOverflow()
{
    // fetch_add returns the old count, so only the first overflow writes the line to stderr; later
    // ones are only counted.
    if (m_overflows.fetch_add(1) == 0) {
        static constexpr char kLine[] = "ostreld: the fanotify event queue overflowed; events were lost\n";
        WriteFully(STDERR_FILENO, kLine, sizeof(kLine) - 1);
    }
}

// Denies when the (device, inode) of the opened fd is in the snapshot, either through its device's
// filesystem mark or through its inode's shard.
bool FanotifyGuard::Decide(int fd, const DenySet& denied, InodeKey& key) const
{
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return false;
    key = InodeKey{status.st_dev, status.st_ino};
    return denied.Contains(key);
}

FanotifyOutcome FanotifyGuard::ProtectPath(std::int64_t item, const std::string& path,
                                          std::optional<InodeKey> expected)
{
    const OpenedInode root = TreeWalker::OpenRoot(path);
    // With `expected`, a path that now leads to another inode is rejected before anything is
    // marked.
    if (!root.fd.Valid() || (expected && root.key != *expected)) {
        FanotifyOutcome outcome;
        outcome.reason = root.fd.Valid() ? "not the object recorded for the item" : root.reason;
        outcome.failedPath = path;
        return outcome;
    }
    return ProtectPath(item, root, path);
}

FanotifyOutcome FanotifyGuard::ProtectPath(std::int64_t item, const OpenedInode& root, const std::string& path)
{
    std::lock_guard lock(m_mutex);
    FanotifyOutcome outcome;
    // A second call for an item already held returns ok without walking again.
    if (m_items.contains(item)) {
        outcome.ok = true;
        return outcome;
    }
    // The item's entry exists before the walk, so the visitor can append to it and LiftLocked can
    // undo a partial walk through it.
    m_items[item];
    TreeWalker walker;
    const WalkReport report = walker.Walk(root, path, [&](const WalkEntry& entry) {
        // Every visited inode is counted, marked or not, so a child event's fd on it is denied by
        // the lookup.
        m_items[item].inodes.push_back(entry.key);
        Count(entry.key, +1);
        // An entry with fd < 0 was not opened by the walker, but it is still in the deny set; its
        // opens arrive through its folder's FAN_EVENT_ON_CHILD mark.
        if (entry.fd < 0)
            return true;  // reached through its folder's mark
        if (S_ISDIR(entry.mode))
            return AddMark(item, entry, kFolderMask, outcome);
        // A file with more than one link needs its own mark, because opening it through a folder
        // outside the tree raises no child event of the tree. The root itself, when it is a file
        // (entry.path == path), has no marked parent, so it is marked too.
        if (entry.links > 1 || entry.path == path)
            return AddMark(item, entry, kFileMask, outcome);
        return true;
    });
    outcome.skipped = report.skipped;
    // A mark failure set outcome.reason inside the visitor; that reason is kept in preference to
    // the walk's own.
    if (!report.Ok() && outcome.reason.empty()) {
        outcome.reason = report.reason;
        outcome.failedPath = report.errorPath;
    }
    // On any failure the item's partial coverage is lifted in full, so an item is either covered
    // wholly or not at all; LiftLocked then publishes.
    outcome.ok = outcome.reason.empty();
    if (outcome.ok)
        Publish();
    else
        LiftLocked(item);
    return outcome;
}

// Marks are shared across items per inode: the first item places the kernel mark with its mask,
// and later items only raise the count. Example: two items over one folder give count 2; lifting
// one keeps the mark, lifting both removes it. On a failed mark the new map slot is erased, so no
// zero-count mark stays, and false stops the walk.
bool FanotifyGuard::AddMark(std::int64_t item, const WalkEntry& entry, std::uint64_t mask, FanotifyOutcome& outcome)
{
    auto [found, added] = m_marks.try_emplace(entry.key);
    if (added) {
        if (::fanotify_mark(m_group.Get(), FAN_MARK_ADD, mask, entry.fd, nullptr) != 0) {
            outcome.reason = MarkError(errno);
            outcome.failedPath = entry.path;
            m_marks.erase(found);
            return false;
        }
        found->second.path = entry.path;
        found->second.mask = mask;
    }
    ++found->second.count;
    m_items[item].marks.push_back(entry.key);
    return true;
}

FanotifyOutcome FanotifyGuard::ProtectFilesystem(std::int64_t item, const std::string& mountPoint)
{
    FanotifyOutcome outcome;
    // All refusals come before the lock: MountGuard's check, an open or stat error, and a mount on
    // the same device as "/".
    if (auto refusal = MountGuard::Refusal(mountPoint)) {
        outcome.reason = *refusal;
        outcome.failedPath = mountPoint;
        return outcome;
    }
    const UniqueFd root(::open(mountPoint.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat status {};
    struct stat system {};
    if (!root.Valid() || ::fstat(root.Get(), &status) != 0 || ::stat("/", &system) != 0) {
        outcome.reason = std::strerror(errno);
        outcome.failedPath = mountPoint;
        return outcome;
    }
    if (status.st_dev == system.st_dev) {
        outcome.reason = "the filesystem holds \"/\"";
        outcome.failedPath = mountPoint;
        return outcome;
    }

    std::lock_guard lock(m_mutex);
    if (!m_items.contains(item)) {
        // Only the first item on a device places the filesystem mark. operator[] here creates a
        // zero count, which is erased again if the mark fails. An item already held returns ok
        // without counting again.
        if (m_filesystemCounts[status.st_dev] == 0 &&
            ::fanotify_mark(m_group.Get(), FAN_MARK_ADD | FAN_MARK_FILESYSTEM, kFilesystemMask, root.Get(), nullptr) != 0) {
            outcome.reason = MarkError(errno);
            outcome.failedPath = mountPoint;
            m_filesystemCounts.erase(status.st_dev);
            return outcome;
        }
        ++m_filesystemCounts[status.st_dev];
        // try_emplace keeps the first mount point seen for the device; LiftLocked opens it again
        // to remove the mark.
        m_filesystemPaths.try_emplace(status.st_dev, mountPoint);
        m_items[item].filesystem = status.st_dev;
        Publish();
    }
    outcome.ok = true;
    return outcome;
}

void FanotifyGuard::Lift(std::int64_t item)
{
    std::lock_guard lock(m_mutex);
    LiftLocked(item);
}

void FanotifyGuard::LiftLocked(std::int64_t item)
{
    const auto found = m_items.find(item);
    if (found == m_items.end())
        return;
    const Covered covered = std::move(found->second);
    m_items.erase(found);

    // Counts are lowered and the snapshot published before any mark is removed, so by the time
    // marks go the inodes are already allowed.
    for (const InodeKey& key : covered.inodes)
        Count(key, -1);
    std::optional<std::string> unmarkFilesystem;
    if (covered.filesystem) {
        const dev_t device = *covered.filesystem;
        // The filesystem mark goes only with the last item on that device; its path is copied
        // before the map entries are erased.
        if (--m_filesystemCounts[device] == 0) {
            m_filesystemCounts.erase(device);
            unmarkFilesystem = m_filesystemPaths[device];
            m_filesystemPaths.erase(device);
        }
    }
    Publish();

    for (const InodeKey& key : covered.marks)
        RemoveMark(key);
    if (unmarkFilesystem) {
        const UniqueFd root(::open(unmarkFilesystem->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat status {};
        // The mount point is reopened and its device compared, so a mark is removed only where
        // that path still holds the same filesystem; otherwise the mark stays, and with the device
        // out of the deny set its events are allowed.
        if (root.Valid() && ::fstat(root.Get(), &status) == 0 && status.st_dev == *covered.filesystem)
            ::fanotify_mark(m_group.Get(), FAN_MARK_REMOVE | FAN_MARK_FILESYSTEM, kFilesystemMask, root.Get(), nullptr);
    }
}

// Lowers the shared count. At zero the entry goes, and the inode is reopened at its recorded path;
// only if that is still the same (device, inode) is the kernel mark removed, with the mask it was
// placed with.
void FanotifyGuard::RemoveMark(const InodeKey& key)
{
    const auto found = m_marks.find(key);
    if (found == m_marks.end() || --found->second.count > 0)
        return;
    const Mark mark = std::move(found->second);
    m_marks.erase(found);
    // Only the inode that was marked loses its mark. Should it be elsewhere
    // now, its mark stays until the group closes; it is no longer denied, so
    // its events are answered with "allow".
    const OpenedInode inode = InodeFlags::Open(AT_FDCWD, mark.path.c_str());
    if (inode.fd.Valid() && inode.key == key)
        ::fanotify_mark(m_group.Get(), FAN_MARK_REMOVE, mark.mask, inode.fd.Get(), nullptr);
}

// The same key always maps to the same shard, both in m_inodeCounts and in the snapshot.
std::size_t FanotifyGuard::ShardOf(const InodeKey& key)
{
    return InodeKeyHash{}(key) % kShards;
}

bool FanotifyGuard::DenySet::Contains(const InodeKey& key) const
{
    return filesystems.contains(key.device) || inodes[ShardOf(key)]->contains(key);
}

// A missing key starts at 0, and a key whose count drops to 0 or below is erased, so the maps hold
// exactly the inodes some item denies. The shard is flagged for the next Publish either way.
void FanotifyGuard::Count(const InodeKey& key, int change)
{
    const std::size_t shard = ShardOf(key);
    InodeCounts& counts = m_inodeCounts[shard];
    const auto found = counts.try_emplace(key, 0).first;
    found->second += change;
    if (found->second <= 0)
        counts.erase(found);
    m_changedShards.set(shard);
}

void FanotifyGuard::Publish()
{
    // Shards nobody changed are shared with the snapshot the reader may hold.
    auto next = std::make_shared<DenySet>(*m_snapshot.load());
    for (std::size_t shard = 0; shard < kShards; ++shard) {
        if (!m_changedShards.test(shard))
            continue;
        auto inodes = std::make_shared<InodeSet>();
        inodes->reserve(m_inodeCounts[shard].size());
        for (const auto& [key, count] : m_inodeCounts[shard])
            inodes->insert(key);
        next->inodes[shard] = std::move(inodes);
    }
    m_changedShards.reset();
    next->filesystems.clear();
    for (const auto& [device, count] : m_filesystemCounts)
        next->filesystems.insert(device);
    // The atomic store makes the new snapshot visible to the reader's next load; a snapshot the
    // reader still holds stays alive through its shared_ptr.
    m_snapshot.store(std::move(next));
}

bool FanotifyGuard::Denies(const InodeKey& key) const
{
    // Reads the current snapshot without m_mutex, as the reader does.
    return m_snapshot.load()->Contains(key);
}
