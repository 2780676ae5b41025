#pragma once

#include "daemon/enforce/InodeKey.h"
#include "daemon/enforce/ReportQueue.h"
#include "daemon/enforce/TreeWalker.h"
#include "platform/Heartbeat.h"
#include "platform/UniqueFd.h"

#include <array>
#include <atomic>
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// One open or exec that was denied.
struct DeniedOpen {
    pid_t pid = 0;
    InodeKey key;
    bool exec = false;
    std::string path; // as the event's descriptor names it; empty when unknown
};

// The outcome of full protection of one item.
struct FanotifyOutcome {
    bool ok = false;
    std::string reason;
    std::string failedPath;
    std::vector<WalkSkip> skipped;
};

// Full protection: fanotify permission marks that deny every open and exec
// of a protected inode to every process but this one.
//
// A file is marked itself. A folder tree (already immutable, so it can no
// longer change) is covered by a mark on each of its folders with events on
// their children, plus a mark on each file with more than one link, which
// can be reached through a folder outside the tree. Every inode of the tree
// goes into the set of denied inodes. An event then carries an fd of the
// inode being opened (the child itself for events on children), and the
// decision is one fstat and one lookup of (device, inode) in that set: no
// parent needs finding. A drive is covered by a filesystem mark, and every
// open on that filesystem is denied.
//
// The group's event queue is unlimited (FAN_UNLIMITED_QUEUE): with a bounded
// queue the kernel drops a permission event that finds it full and lets its
// open through. An overflow is still counted and logged, should one come.
//
// One thread reads the events and answers each at once. It reads the denied
// sets through an immutable snapshot, which a change replaces (copying only
// the shards of the set it touched), so it never waits for a change; it
// hands denials, after answering, to a second thread that reports them, so
// that a slow report (or one that touches protected files) never holds up an
// answer.
class FanotifyGuard {
public:
    using DenialLog = std::function<void(const DeniedOpen&)>;

    // Opens the fanotify group and starts the reader; throws std::system_error
    // when permission events are not available.
    explicit FanotifyGuard(DenialLog log = {});
    FanotifyGuard(const FanotifyGuard&) = delete;
    FanotifyGuard& operator=(const FanotifyGuard&) = delete;

    // Stops the reader and closes the group: the kernel then lets every
    // pending and later open through.
    ~FanotifyGuard();

    // Denies opens of `path`: a file, or a folder and everything in it.
    // With `expected`, `path` must lead to that inode.
    FanotifyOutcome ProtectPath(std::int64_t item, const std::string& path,
                                std::optional<InodeKey> expected = std::nullopt);
    // The same for a root opened already (TreeWalker::OpenRoot) at `path`;
    // the descriptor stays the caller's.
    FanotifyOutcome ProtectPath(std::int64_t item, const OpenedInode& root, const std::string& path);

    // Denies every open on the filesystem mounted at `mountPoint`; refuses
    // the filesystem that holds "/".
    FanotifyOutcome ProtectFilesystem(std::int64_t item, const std::string& mountPoint);

    // Takes back the protection of `item`; an inode, or a filesystem, stays
    // denied while another item covers it.
    void Lift(std::int64_t item);

    // True when opens of `key` are denied now.
    bool Denies(const InodeKey& key) const;

    // How many times the kernel reported its event queue overflowing. The
    // group's queue is unlimited, as a full queue would drop permission
    // events and let their opens through; so this stays 0.
    std::uint64_t Overflows() const { return m_overflows.load(); }
    // Beaten by the reader each time round, idle or not.
    const Heartbeat& ReaderHeartbeat() const { return m_readerBeat; }

private:
    static constexpr std::size_t kShards = 64;
    using InodeSet = std::unordered_set<InodeKey, InodeKeyHash>;
    using InodeCounts = std::unordered_map<InodeKey, int, InodeKeyHash>;
    struct DenySet {
        std::array<std::shared_ptr<const InodeSet>, kShards> inodes;
        std::unordered_set<dev_t> filesystems;

        bool Contains(const InodeKey& key) const;
    };
    struct Mark {
        std::string path;
        std::uint64_t mask = 0;
        int count = 0;
    };
    struct Covered {
        std::vector<InodeKey> inodes;
        std::vector<InodeKey> marks;
        std::optional<dev_t> filesystem;
    };

    void ReadLoop();
    void AnswerAll(const char* buffer, long length);
    void NoteOverflow();
    bool Decide(int fd, const DenySet& denied, InodeKey& key) const;
    bool AddMark(std::int64_t item, const WalkEntry& entry, std::uint64_t mask, FanotifyOutcome& outcome);
    void RemoveMark(const InodeKey& key);
    void LiftLocked(std::int64_t item);
    void Count(const InodeKey& key, int change);
    void Publish();
    static std::size_t ShardOf(const InodeKey& key);

    pid_t m_ownPid;
    ReportQueue<DeniedOpen> m_reports;  // to the log, off the reader thread
    UniqueFd m_group;
    UniqueFd m_stop;
    std::atomic<std::shared_ptr<const DenySet>> m_snapshot;
    std::thread m_reader;
    std::atomic<std::uint64_t> m_overflows{0};
    Heartbeat m_readerBeat;

    std::mutex m_mutex;  // guards everything below; never taken by the reader
    std::array<InodeCounts, kShards> m_inodeCounts;  // how many items deny each inode
    std::bitset<kShards> m_changedShards;
    std::unordered_map<dev_t, int> m_filesystemCounts;
    std::unordered_map<dev_t, std::string> m_filesystemPaths;
    std::unordered_map<InodeKey, Mark, InodeKeyHash> m_marks;
    std::unordered_map<std::int64_t, Covered> m_items;
};
