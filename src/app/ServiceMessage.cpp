/*
 * Warns that the service is down, but only for a NotDelivered reply; refusals and answers are left
 * to the caller.
 */
#include "app/ServiceMessage.h"

#include "dialogs/MessageBoxes.h"

#include <QString>

void ShowServiceNotRunning(QWidget* parent)
{
    ShowWarning(parent, QStringLiteral("WinOstrel protection service is not running!"));
}

bool TellIfServiceDown(QWidget* parent, DaemonReply reply)
{
    if (reply != DaemonReply::NotDelivered)
        return false;
    ShowServiceNotRunning(parent);
    return true;
}
