#pragma once

#include "platform/Sleeper.h"
#include "store/TemporaryRelease.h"
#include "store/WindowLife.h"

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>

// The texts of the list row selected when a file was double-clicked.
struct SelectedRow {
    std::string name;
    std::string state;
};

// Everything a release worker reaches outside itself, supplied by the main window.
struct ReleaseHost {
    // Sends a record to the daemon; called from the worker's thread.
    SendRecord send;
    // Asks the user-interface thread for the selected row and waits for the
    // answer; nothing when no row is selected or the window is gone.
    std::function<std::optional<SelectedRow>()> readSelectedRow;
    // Opens a path with the desktop's default application, without waiting.
    std::function<void(const std::string& path)> open;
    // Tells the user that a protection covering path could not be put back;
    // must post to the user-interface thread, never wait on it.
    std::function<void(const std::string& path)> onRestoreFailed;
};

// How long a released file stays open to the desktop.
constexpr unsigned kReleaseMs = 10000;

// Opens the file of the selected row for a while: lifts every protection
// covering it, opens it, sleeps, and puts the protections back if the window
// still exists. A row shown as paused releases nothing.
class ReleaseWorker {
public:
    // The sleeper must outlive the worker; the lists and everything the host
    // reaches may go once life has ended.
    ReleaseWorker(ReleaseHost host, ItemListsSource lists, std::shared_ptr<WindowLife> life, Sleeper& sleeper);

    // Runs the release on the calling thread.
    void Run() const;
    // Runs a copy of the worker on a detached thread of its own and returns at
    // once; the future becomes ready when that thread has ended.
    std::future<void> Start() const;

private:
    bool Release(const ItemListsSource& lists, const std::string& target) const;
    void Restore(const ItemListsSource& lists, const std::string& target) const;

    ReleaseHost m_host;
    ItemListsSource m_lists;
    std::shared_ptr<WindowLife> m_life;
    Sleeper& m_sleeper;
};
