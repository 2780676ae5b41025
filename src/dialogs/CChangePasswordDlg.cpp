/*
 * Asks for a new password in two masked edits. Each showing empties both edits and puts the focus
 * in the first. OK compares temporary UTF-8 copies of the two entries and overwrites those copies
 * before deciding. When they match, the first entry goes into m_szNewPassword and the second edit
 * is emptied; when they differ, the dialog stays open. Cancel empties both edits, and the
 * destructor wipes the stored password.
 */
#include "dialogs/CChangePasswordDlg.h"

#include "dialogs/MessageBoxes.h"
#include "dialogs/PasswordEdit.h"
#include "res/ResourceIds.h"

#include <QLineEdit>
#include <QPainter>

namespace {

constexpr int kButtonY = 80;

} // namespace

CChangePasswordDlg::CChangePasswordDlg(QWidget* parent)
    : COkCancelDlg(IDD_CHANGE_PASSWORD, kButtonY, parent),
      m_pNewEdit(CreatePasswordEdit(this, IDC_NEW_PASSWORD)),
      m_pConfirmEdit(CreatePasswordEdit(this, IDC_CONFIRM_PASSWORD))
{
    m_pNewEdit->setGeometry(ControlRect(IDC_NEW_PASSWORD));
    m_pConfirmEdit->setGeometry(ControlRect(IDC_CONFIRM_PASSWORD));
}

CChangePasswordDlg::~CChangePasswordDlg()
{
    // The password buffer is wiped before the object goes away.
    Wipe(m_szNewPassword);
}

void CChangePasswordDlg::OnInitDialog()
{
    COkCancelDlg::OnInitDialog();
    ClearEntry(*m_pNewEdit);
    ClearEntry(*m_pConfirmEdit);
    m_pNewEdit->setFocus();
}

void CChangePasswordDlg::OnOK()
{
    QByteArray first = m_pNewEdit->text().toUtf8();
    QByteArray second = m_pConfirmEdit->text().toUtf8();
    // The comparison works on the raw bytes of both entries.
    const bool same = SameEntries(std::string_view(first.constData(), static_cast<std::size_t>(first.size())),
                                  std::string_view(second.constData(), static_cast<std::size_t>(second.size())));
    // The temporary copies are overwritten on both the match and mismatch paths, before any
    // return.
    WipeBytes(first.data(), static_cast<std::size_t>(first.size()));
    WipeBytes(second.data(), static_cast<std::size_t>(second.size()));
    if (!same) {
        // Both entries stay as typed.
        ShowMessageBox(this, QString::fromLatin1(kAppTitle), QStringLiteral("Please confirm password again!"),
                       QMessageBox::NoIcon);
        return;
    }
    // Moves the entry into the buffer through TakeEntry.
    TakeEntry(*m_pNewEdit, m_szNewPassword);
    ClearEntry(*m_pConfirmEdit);
    COkCancelDlg::OnOK();
}

void CChangePasswordDlg::OnCancel()
{
    ClearEntry(*m_pNewEdit);
    ClearEntry(*m_pConfirmEdit);
    COkCancelDlg::OnCancel();
}

void CChangePasswordDlg::OnEraseBkgnd(QPainter& painter)
{
    const QSize client = ClientRect().size();
    // Each label box reaches the client size from its own corner, so the text is not cut short.
    painter.drawText(QRect(QPoint(10, 23), client), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("New Password: "));
    painter.drawText(QRect(QPoint(53, 53), client), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Confirm: "));
}
