/*
 * Creates password fields that show password characters and have no context menu and no input
 * method. It also moves a field's text into a PasswordBuffer, cut to its limit, and leaves the
 * field empty.
 */
#include "dialogs/PasswordEdit.h"

#include "skin/ControlId.h"

#include <QByteArray>
#include <QLineEdit>

QLineEdit* CreatePasswordEdit(QWidget* parent, int controlId)
{
    auto* edit = new QLineEdit(parent);
    SetControlId(edit, controlId);
    edit->setEchoMode(QLineEdit::Password);
    edit->setContextMenuPolicy(Qt::NoContextMenu);
    // No input method sees the typed text.
    edit->setAttribute(Qt::WA_InputMethodEnabled, false);
    return edit;
}

void TakeEntry(QLineEdit& edit, PasswordBuffer& buffer)
{
    // The UTF-8 copy is zeroed only after StoreCut has copied from it, and the field is cleared
    // after that.
    QByteArray bytes = edit.text().toUtf8();
    StoreCut(buffer, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    WipeBytes(bytes.data(), static_cast<std::size_t>(bytes.size()));
    ClearEntry(edit);
}

void ClearEntry(QLineEdit& edit)
{
    edit.clear();
}
