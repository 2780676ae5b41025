/*
 * Carries out the add command: the add dialog's result goes to AddItems under the caller's lists
 * and mutex, the view is refilled, and all refusals are reported in a single warning.
 */
#include "app/AddCommand.h"

#include "app/ServiceMessage.h"
#include "dialogs/CAddItemDlg.h"
#include "dialogs/MessageBoxes.h"
#include "res/ResourceIds.h"

namespace {

QString ProtectionName(ItemCategory category)
{
    // Full categories are named "Full Protect"; every other category is named "Write Protect".
    return IsFullCategory(category) ? QStringLiteral("Full Protect") : QStringLiteral("Write Protect");
}

} // namespace

QString RefusedAddsMessage(const std::vector<RefusedAdd>& refused)
{
    QString text = QStringLiteral("These items could not be protected:");
    for (const RefusedAdd& item : refused) {
        // The path's bytes are read as UTF-8 with an explicit length, so no terminator is needed.
        const QString path = QString::fromUtf8(item.path.data(), static_cast<qsizetype>(item.path.size()));
        // An empty path is shown with a placeholder so that its line is not blank.
        text += QStringLiteral("\n%1 (%2)").arg(path.isEmpty() ? QStringLiteral("(empty path)") : path,
                                                ProtectionName(item.category));
    }
    return text;
}

void RunAddCommand(const AddCommandContext& context)
{
    CAddItemDlg& dialog = context.dialog;
    dialog.SetCategory(context.selectedCategory);
    if (dialog.DoModal() != IDOK)
        return;
    const AddRequest request{dialog.m_nItemType, dialog.m_bWriteProtect != 0, dialog.m_bFullProtect != 0,
                             dialog.m_strPath};
    const std::vector<RefusedAdd> refused = AddItems(request, context.lists, context.listsMutex, context.scrambled, context.send);
    // The view is refilled even when every path was refused, always with the category that was
    // selected before the dialog ran.
    context.fillCategoryView(context.selectedCategory);
    // daemonLost may be empty; when it reports a lost daemon, that message replaces the list of
    // refusals.
    if (context.daemonLost && context.daemonLost())
        ShowServiceNotRunning(context.messageParent);
    else if (!refused.empty())
        ShowWarning(context.messageParent, RefusedAddsMessage(refused));
}
