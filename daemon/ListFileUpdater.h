#pragma once

#include "daemon/ListFileWriter.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

// Rewrites the list files on a thread of its own, so that an accepted change
// is answered once it is in the store, without waiting for seven fsyncs.
// Changes that arrive while a rewrite runs are folded into the next one.
// The store stays the source of truth: the daemon rebuilds every list file
// at start, so a kill between a change and its rewrite loses nothing.
class ListFileUpdater {
public:
    explicit ListFileUpdater(ListFileWriter& writer);
    ListFileUpdater(const ListFileUpdater&) = delete;
    ListFileUpdater& operator=(const ListFileUpdater&) = delete;
    // Writes what is still pending, then stops.
    ~ListFileUpdater();

    // Queues a rewrite of the changed list (or of every list) and 8.lok.
    void Submit(ListContents contents, std::optional<ItemCategory> changed);
    // Waits until everything submitted so far is written; false when the
    // last write failed (the files are then rewritten whole next time).
    bool Flush();

private:
    void Run();
    void Write(const ListContents& contents, const std::set<ItemCategory>& changed, bool all);

    ListFileWriter& m_writer;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::optional<ListContents> m_pending;
    std::set<ItemCategory> m_changed;
    bool m_bAllChanged = false;
    bool m_bWriting = false;
    bool m_bStopping = false;
    // Set when a rewrite failed, so that the next one writes every list.
    bool m_bStale = false;
    std::thread m_thread;
};
