#pragma once

#include "driver/DriverChannel.h"
#include "store/ItemList.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

class MainItemList;
class QWidget;

// What the item commands reach in the main window.
struct ItemCommandsContext {
    QWidget* parent = nullptr; // of the message boxes
    DriverChannel& channel;
    // The scrambled password of the session (read on the user-interface
    // thread, which is the only one that changes it).
    std::function<std::string_view()> scrambled;
    ItemLists& lists;
    // Held whenever the lists change, since release workers read them.
    std::mutex& listsMutex;
    MainItemList& itemList;
    std::function<int()> selectedCategory;
    // Shows button 1008 as "pause all" (false) or "resume all" (true).
    std::function<void(bool allPaused)> showPauseAll;
};

// The item commands of the toolbar and the main menu: delete, pause, resume
// and the pause-all toggle, and the two daemon calls they share. The daemon
// does the protecting; these keep the item lists and the rows in step with
// what it accepted.
class ItemCommands {
public:
    explicit ItemCommands(ItemCommandsContext context);

    void OnDelete();
    void OnPause();
    void OnResume();
    void OnPauseAll();

    // Removes one item from protection; on success every entry with the
    // (cut) path leaves its list, on failure the user is told (that the
    // daemon is not running, when it is not).
    void RemoveItem(std::string_view path, ItemCategory category);
    // Sends the state record: taken, refused, or no daemon to take it.
    DaemonReply SetItemState(std::string_view path, ItemCategory category, ItemState state);

    // Reads every item's state from the daemon into the item lists; false
    // when the daemon did not answer (the lists keep what they had).
    bool SyncStates();
    // The toggle offers "resume all" when every item is paused. Called when
    // the window is shown with an accepted password.
    void SyncAllPaused();

    std::int32_t m_bAllPaused = 0;

private:
    // The selected row, after the checks every item command shares; -1 (the
    // user has been told why) when the command cannot go on.
    int CheckedRow(const char* folderViewMessage);
    void ChangeRowState(ItemState state);
    void SetListStates(ItemCategory category, std::string_view rowText, ItemState state);
    void ShowAllStates(ItemState state);

    ItemCommandsContext m_context;
};
