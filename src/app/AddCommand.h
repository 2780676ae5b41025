#pragma once

#include "store/AddItems.h"

#include <QString>

#include <functional>
#include <mutex>
#include <string_view>
#include <vector>

class CAddItemDlg;
class QWidget;

// What the add command works with, all owned by the main window.
struct AddCommandContext {
    CAddItemDlg& dialog;
    ItemLists& lists;
    // Held while an accepted path is appended: release workers read the lists.
    std::mutex& listsMutex;
    std::string_view scrambled;
    SendText send;
    // The category selected in the tree when the command started.
    int selectedCategory = 0;
    // Fills the item list with a category's view again.
    std::function<void(int category)> fillCategoryView;
    // The owner of the message box that lists refused paths.
    QWidget* messageParent = nullptr;
    // True when a path could not be offered because the daemon was gone: the
    // user is told that instead of a list of refusals.
    std::function<bool()> daemonLost;
};

// The "Add" command: preselects the tree's category in the add item dialog,
// runs it, offers what it returned to the daemon, fills the category view of
// the category selected before the dialog ran, and then names in one
// message every path the daemon refused (or that it is not running). A cancelled dialog changes nothing.
void RunAddCommand(const AddCommandContext& context);

// The message naming the refused paths, one a line, with the protection each
// was meant for.
QString RefusedAddsMessage(const std::vector<RefusedAdd>& refused);
