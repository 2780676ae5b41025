/*
 * Carries out the toolbar's item commands against the daemon and mirrors each accepted change in
 * the shared item lists. Each command submits a record built with the scrambled password from the
 * context. Only on an Accepted reply does it take the lists' mutex, update the lists and then
 * refresh the rows. A refusal leads either to the service-down message or to a command-specific
 * warning. m_bAllPaused holds the pause-all toggle: OnPauseAll flips it, SyncAllPaused recomputes
 * it from the daemon's states, and both report it through showPauseAll.
 */
#include "app/ItemCommands.h"

#include "app/MainItemList.h"
#include "app/ServiceMessage.h"
#include "dialogs/MessageBoxes.h"
#include "protocol/ControlCodes.h"
#include "driver/DriverChannel.h"
#include "protocol/QueryAnswers.h"
#include "listview/ItemTexts.h"
#include "protocol/ItemRecords.h"

#include <QString>

namespace {

const char* const kProtectedText = "Protected";

QString Text(const char* text)
{
    return QString::fromLatin1(text);
}

// The item-list path of a row's text: a drive row shows its root, the list
// holds its letter.
std::string ListPathOf(ItemCategory category, std::string_view rowText)
{
    if (IsDriveCategory(category))
        return std::string(rowText.substr(0, 1));
    return std::string(rowText);
}

} // namespace

ItemCommands::ItemCommands(ItemCommandsContext context) : m_context(std::move(context))
{
}

void ItemCommands::RemoveItem(std::string_view path, ItemCategory category)
{
    const std::string record = FormatRemoveRecord(path, m_context.scrambled(), category);
    if (const DaemonReply reply = m_context.channel.Submit(IOCTL_REMOVE_ITEM, record); reply != DaemonReply::Accepted) {
        // When TellIfServiceDown reports the service as down, its message takes the place of the
        // generic warning.
        if (!TellIfServiceDown(m_context.parent, reply))
            ShowWarning(m_context.parent, Text("Remove write protected drive failed!"));
        return;
    }
    // The lists change only after an Accepted reply, and under the mutex, because release workers
    // read them from their own threads.
    std::scoped_lock lock(m_context.listsMutex);
    m_context.lists[category].RemoveAll(RemoveRecordPath(path));
}

DaemonReply ItemCommands::SetItemState(std::string_view path, ItemCategory category, ItemState state)
{
    return m_context.channel.Submit(IOCTL_SET_ITEM_STATE,
                                    FormatStateRecord(path, m_context.scrambled(), category, state));
}

// Returns the selected row, or -1 after a warning when nothing is selected or the list is showing
// a folder's contents. Callers stop on any negative result.
int ItemCommands::CheckedRow(const char* folderViewMessage)
{
    const int row = m_context.itemList.SelectedRow();
    if (row < 0) {
        ShowWarning(m_context.parent, Text("Please select a item first!"));
        return -1;
    }
    if (m_context.itemList.IsFolderView()) {
        ShowWarning(m_context.parent, Text(folderViewMessage));
        return -1;
    }
    return row;
}

void ItemCommands::OnDelete()
{
    const int row = CheckedRow("This sub item can't be delete!");
    if (row < 0)
        return;
    const auto category = static_cast<ItemCategory>(m_context.selectedCategory());
    RemoveItem(m_context.itemList.RowText(row, 0), category);
    // The view is refilled from the lists whatever the reply was, so after an accepted removal the
    // row disappears.
    m_context.itemList.FillCategoryView(category);
}

void ItemCommands::OnPause()
{
    ChangeRowState(Paused);
}

void ItemCommands::OnResume()
{
    ChangeRowState(Protected);
}

// Pause and resume: the row's State text must offer the change, and it
// shows the new state only once the daemon has taken it.
void ItemCommands::ChangeRowState(ItemState state)
{
    const bool pausing = state == Paused;
    const int row = CheckedRow(pausing ? "This sub item can't be paused!" : "This sub item can't be protected!");
    if (row < 0)
        return;
    // The state is judged by the row's text: anything other than the exact "Protected" text counts
    // as paused.
    const bool isProtected = m_context.itemList.RowText(row, kStateColumn) == kProtectedText;
    if (pausing && !isProtected) {
        ShowWarning(m_context.parent, Text("This item had been paused!"));
        return;
    }
    if (!pausing && isProtected) {
        ShowWarning(m_context.parent, Text("This item had been protected!"));
        return;
    }
    const auto category = static_cast<ItemCategory>(m_context.selectedCategory());
    const std::string path = m_context.itemList.RowText(row, 0);
    if (const DaemonReply reply = SetItemState(path, category, state); reply != DaemonReply::Accepted) {
        if (!TellIfServiceDown(m_context.parent, reply))
            ShowWarning(m_context.parent,
                        Text(pausing ? "Pause protected item failed!" : "Resume paused item failed!"));
        return;
    }
    // The lists take the new state before the row's text shows it, so a later refill agrees with
    // the row.
    SetListStates(category, path, state);
    m_context.itemList.SetRowText(row, kStateColumn, QString::fromStdString(StateText(state)));
}

void ItemCommands::SetListStates(ItemCategory category, std::string_view rowText, ItemState state)
{
    std::scoped_lock lock(m_context.listsMutex);
    m_context.lists[category].SetState(ListPathOf(category, rowText), state);
}

void ItemCommands::OnPauseAll()
{
    const std::string_view password = m_context.scrambled();
    // The first answer does not count, unless no daemon took the call.
    if (TellIfServiceDown(m_context.parent, m_context.channel.Submit(IOCTL_PAUSE_ALL, password)))
        return;
    // The second call chooses resume or pause from the toggle. Example: with m_bAllPaused at 1 it
    // sends IOCTL_RESUME_ALL, and on acceptance the toggle becomes 0 and every row shows the
    // Protected text.
    const bool resuming = m_bAllPaused != 0;
    if (const DaemonReply reply = m_context.channel.Submit(resuming ? IOCTL_RESUME_ALL : IOCTL_PAUSE_ALL, password);
        reply != DaemonReply::Accepted) {
        if (!TellIfServiceDown(m_context.parent, reply))
            ShowWarning(m_context.parent, Text("Password is incorrect!"));
        return;
    }
    m_bAllPaused = resuming ? 0 : 1;
    m_context.showPauseAll(m_bAllPaused != 0);
    ShowAllStates(resuming ? Protected : Paused);
}

// After the toggle every row tells the state the daemon now holds: the lists
// take the new state, and a category view is filled again, which reads the
// daemon's own states over it.
void ItemCommands::ShowAllStates(ItemState state)
{
    {
        std::scoped_lock lock(m_context.listsMutex);
        // Only the categories with values from WriteFolder to WriteDrive take the new state. The
        // full-protection lists keep theirs.
        for (int category = WriteFolder; category <= WriteDrive; ++category)
            m_context.lists[static_cast<ItemCategory>(category)].SetAllStates(state);
    }
    MainItemList& itemList = m_context.itemList;
    if (!itemList.IsFolderView()) {
        itemList.FillCategoryView(m_context.selectedCategory());
        return;
    }
    // A folder's contents show the state of the opened item.
    const QString text = QString::fromStdString(StateText(state));
    // The text is also kept in m_strViewState. Row 0 keeps its text, and only rows from 1 up take
    // the new state.
    itemList.m_strViewState = text.toStdString();
    for (int row = 1; row < itemList.RowCount(); ++row)
        itemList.SetRowText(row, kStateColumn, text);
}

bool ItemCommands::SyncStates()
{
    const std::string_view password = m_context.scrambled();
    std::vector<std::uint8_t> input(password.begin(), password.end());
    // The password goes out with a terminating zero byte appended.
    input.push_back(0);
    const auto answer = m_context.channel.Query(IOCTL_GET_ITEM_STATES, input);
    // A missing answer and an undecodable one both give false and leave the lists untouched.
    const auto states = answer ? DecodeItemStates(*answer) : std::nullopt;
    if (!states)
        return false;
    std::scoped_lock lock(m_context.listsMutex);
    for (const ItemStateEntry& entry : *states)
        m_context.lists[entry.category].SetState(entry.path, entry.state);
    return true;
}

void ItemCommands::SyncAllPaused()
{
    // When the states cannot be read, the toggle and its display keep their previous value.
    if (!SyncStates())
        return;
    bool any = false;
    bool allPaused = true;
    // Example: two write items, one Paused and one Protected, make allPaused false, so the toggle
    // becomes 0. With no write items at all, any stays false and the toggle is also 0.
    for (int category = WriteFolder; category <= WriteDrive; ++category) {
        for (const ProtectedItem& item : m_context.lists[static_cast<ItemCategory>(category)]) {
            any = true;
            allPaused = allPaused && item.State() != Protected;
        }
    }
    m_bAllPaused = any && allPaused ? 1 : 0;
    m_context.showPauseAll(m_bAllPaused != 0);
}
