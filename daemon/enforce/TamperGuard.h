#pragma once

#include "daemon/enforce/ImmutableGuard.h"
#include "daemon/enforce/InodeKey.h"
#include "daemon/enforce/ReportQueue.h"
#include "platform/UniqueFd.h"
#include "protocol/TamperEntry.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <unordered_map>
#include <vector>

// One tampering the guard found, and what it did about it.
struct TamperEvent {
    pid_t pid = 0;  // the process the event named; 0 for the sweep
    InodeKey key;
    TamperKind kind = TamperKind::Write;
    TamperOutcome outcome = TamperOutcome::Restored;
    std::string path;
    std::string target;  // where a renamed inode is now
};

struct TamperSettings {
    // One statx costs 4 to 6 us on the test machine under load
    // (bench/enforce/TamperBench), so a pass over 100,000 inodes costs up to
    // 0.6 s of one core, and 1 % of one core allows a pass a minute.
    static constexpr std::chrono::milliseconds kDefaultSweepPeriod{60'000};

    // The time one pass of the sweep over every guarded inode is spread over.
    std::chrono::milliseconds sweepPeriod = kDefaultSweepPeriod;
    // The share of one core the guard's thread may use for the sweep and
    // everything else it did since the last slice; a slower machine
    // stretches the period rather than spend more.
    double cpuShare = 0.01;
};

struct SweepStatistics {
    std::uint64_t passes = 0;    // full passes finished
    std::uint64_t checked = 0;   // inodes checked
    std::chrono::nanoseconds cpu{0};  // the sweeping thread's processor time spent checking
    std::chrono::nanoseconds threadCpu{0};  // all of that thread's, events included, at the last slice
};

// Guards write-protected items against root clearing their immutable flag:
// clearing the flag raises no event of its own, but anything done to the
// inode afterwards does.
//
// A second fanotify group, of notification marks only (reads never wait for
// the daemon), reporting file handles and names: on every folder of a
// guarded tree, with the events of its children (writes, attribute changes,
// creations, deletions, renames), and on each file item and each file with
// more than one link. Any such event under a guarded item means a flag was
// cleared: the flag goes back at once on the inode and on its folder, and
// whatever appeared in a folder is made immutable and recorded for the item
// (ImmutableGuard::Extend), so it is lifted with it later. A background
// sweep checks every guarded inode's flag (one statx each) within a share of
// one core, so that a flag cleared and left alone is found as well.
//
// Events of this process are the daemon's own and are ignored; the daemon
// stops guarding an item before it lifts it, and starts after it protected
// it, so its own changes never count as tampering. Each finding is handed
// to the report on a thread of its own.
class TamperGuard {
public:
    using Report = std::function<void(const TamperEvent&)>;

    // Opens the group and starts the threads; throws std::system_error when
    // fanotify with file handles is not available.
    TamperGuard(ImmutableGuard& immutable, Report report, TamperSettings settings = {});
    TamperGuard(const TamperGuard&) = delete;
    TamperGuard& operator=(const TamperGuard&) = delete;
    ~TamperGuard();

    // Guards `item`, whose tree at `path` (a file, or a folder and everything
    // in it) was just made immutable. Nothing, or why it is not guarded.
    std::optional<std::string> Guard(std::int64_t item, const std::string& path,
                                     std::optional<InodeKey> expected = std::nullopt);
    // Stops guarding `item`; inodes of other items stay guarded.
    void Release(std::int64_t item);

    bool Guards(const InodeKey& key) const;
    std::size_t GuardedInodes() const;
    SweepStatistics Sweeps() const;

private:
    enum class FlagState { Set, Restored, Gone, Failed };
    struct Guarded {
        std::string path;
        std::string handle;  // fsid, handle type and bytes of its file handle
        std::vector<std::int64_t> items;
        bool folder = false;
        bool marked = false;
    };
    struct EventNames {
        std::string folderHandle;
        std::string name;
        std::string objectHandle;
    };

    void Run();
    void DrainEvents();
    void HandleBuffer(const char* buffer, long length);
    void HandleEvent(std::uint64_t mask, pid_t pid, const EventNames& names);
    std::optional<TamperEvent> HandleEntryChange(std::uint64_t mask, const InodeKey& folder, const std::string& name,
                                                 std::optional<InodeKey> child);
    std::optional<TamperEvent> HandleOwnChange(std::uint64_t mask, const InodeKey& key);
    std::optional<TamperEvent> Rename(const InodeKey& key);
    TamperEvent Finding(const InodeKey& key, TamperKind kind, TamperOutcome outcome);

    std::optional<std::string> GuardTree(std::int64_t item, const std::string& path, std::optional<InodeKey> expected);
    std::optional<InodeKey> Find(const std::string& handle) const;
    std::optional<InodeKey> FindAt(const std::string& path) const;
    void ReleaseLocked(std::int64_t item);
    FlagState RestoreFlag(const InodeKey& key);
    UniqueFd OpenGuarded(const Guarded& guarded, int flags) const;
    std::optional<std::string> CurrentPath(const InodeKey& key) const;
    void Relocate(const InodeKey& key, const std::string& path);
    void Forget(const InodeKey& key);
    TamperOutcome Annex(const InodeKey& folder, const std::string& path, InodeKey& added);

    // Checks the next share of the pass; returns the processor time spent.
    std::chrono::nanoseconds SweepSlice();
    void Check(const InodeKey& key);
    std::size_t SliceSize();

    ImmutableGuard& m_immutable;
    TamperSettings m_settings;
    pid_t m_ownPid;
    ReportQueue<TamperEvent> m_reports;  // to the log, off the reader thread
    UniqueFd m_group;
    UniqueFd m_stop;

    mutable std::mutex m_mutex;  // guards the inodes, items and sweep state below
    std::unordered_map<InodeKey, Guarded, InodeKeyHash> m_inodes;
    std::unordered_map<std::string, InodeKey> m_handles;
    std::unordered_map<std::int64_t, std::vector<InodeKey>> m_items;
    std::unordered_map<std::string, UniqueFd> m_mountFds;  // by fsid: any descriptor on that filesystem
    std::vector<InodeKey> m_sweepOrder;
    std::size_t m_sweepNext = 0;
    double m_sliceCredit = 0;  // inodes owed to the pass, less than one
    bool m_sweepAll = false;  // events were lost: sweep everything now
    SweepStatistics m_statistics;

    std::thread m_reader;
};
