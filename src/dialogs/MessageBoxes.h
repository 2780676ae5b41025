#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

// The application's title, the caption of its message boxes.
inline constexpr const char* kAppTitle = "WinOstrel";

// A modal message box; returns the button that closed it.
QMessageBox::StandardButton ShowMessageBox(QWidget* parent, const QString& title, const QString& text,
                                           QMessageBox::Icon icon,
                                           QMessageBox::StandardButtons buttons = QMessageBox::Ok);

// A failure the user must know of: titled "WinOstrel", exclamation icon, OK.
void ShowWarning(QWidget* parent, const QString& text);
