#include "dialogs/MessageBoxes.h"

QMessageBox::StandardButton ShowMessageBox(QWidget* parent, const QString& title, const QString& text,
                                           QMessageBox::Icon icon, QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, title, text, buttons, parent);
    // Above the other programs' windows, like the dialogs: the main window may
    // be hidden in the tray when a box comes up.
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void ShowWarning(QWidget* parent, const QString& text)
{
    ShowMessageBox(parent, QString::fromLatin1(kAppTitle), text, QMessageBox::Warning);
}
