#pragma once

#include "store/ItemList.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string_view>

// Sends one text record with a control code; true when the daemon took it.
using SendRecord = std::function<bool(std::uint32_t code, std::string_view text)>;

// The main window's item lists and scrambled password, with the lock its
// user-interface thread holds whenever it changes either. A release takes the
// lock only while it walks the lists, never while it talks to the daemon.
struct ItemListsSource {
    std::mutex& mutex;
    const ItemLists& lists;
    // Read with the lock held; the text is copied before the lock is let go.
    std::function<std::string_view()> scrambled;
};

// A paused item is left as the user set it: a release neither lifts nor puts
// back its protection. Any state above Protected counts as paused, as it does
// in the state codes.
constexpr bool IsPausedState(ItemState state) { return state > Protected; }

enum class CoveringResult {
    // Every protection covering the target was lifted (or put back).
    Done,
    // The daemon refused the release; whatever had been lifted was put back.
    Refused,
    // Some protection stays lifted: a record that should put it back was refused.
    LeftLifted,
};

// Lifts (state Paused) or puts back (state Protected) every protection that
// covers a file: the first unpaused drive item of each drive list whose letter
// is the target's, then every unpaused folder and file item whose path begins
// the target, in the order full drive, write drive, full folder, write folder,
// full file, write file. Each goes as a state record with IOCTL_SET_ITEM_STATE;
// a refused record is sent once more ending in 0, so that it stays protected.
//
// Lifting stops at a refused drive record, and after a folder or file list
// whose last record was refused; the protections lifted before are then put
// back, so a failed release never leaves anything open. Putting back never
// stops early: every covering item gets its record, whatever the daemon
// answered for the others.
CoveringResult ReleaseCovering(const ItemListsSource& source, std::string_view target, ItemState state,
                               const SendRecord& send);
