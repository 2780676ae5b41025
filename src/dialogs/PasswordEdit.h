#pragma once

#include "dialogs/PasswordText.h"

class QLineEdit;
class QWidget;

// A password entry field of a dialog: password characters, no context menu
// (no copying out), the control id of its template.
QLineEdit* CreatePasswordEdit(QWidget* parent, int controlId);

// Stores the entry's first 29 bytes (UTF-8) in the buffer, then empties the
// field; the temporary copies are zeroed.
void TakeEntry(QLineEdit& edit, PasswordBuffer& buffer);

// Empties the field.
void ClearEntry(QLineEdit& edit);
