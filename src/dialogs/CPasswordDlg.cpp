/*
 * Asks for the current password in a single masked edit. Each showing empties the edit and gives
 * it the focus. OK moves the entry into m_szPassword with TakeEntry, and Cancel empties the edit.
 * The destructor wipes the buffer.
 */
#include "dialogs/CPasswordDlg.h"

#include "dialogs/PasswordEdit.h"
#include "res/ResourceIds.h"

#include <QLineEdit>
#include <QPainter>

namespace {

constexpr int kButtonY = 50;

} // namespace

CPasswordDlg::CPasswordDlg(QWidget* parent)
    : COkCancelDlg(IDD_PASSWORD, kButtonY, parent), m_pEdit(CreatePasswordEdit(this, IDC_PASSWORD))
{
    // The base constructor has already created the OK and Cancel buttons; only the edit needs
    // placing here.
    m_pEdit->setGeometry(ControlRect(IDC_PASSWORD));
}

CPasswordDlg::~CPasswordDlg()
{
    Wipe(m_szPassword);
}

void CPasswordDlg::OnInitDialog()
{
    COkCancelDlg::OnInitDialog();
    ClearEntry(*m_pEdit);
    m_pEdit->setFocus();
}

void CPasswordDlg::OnOK()
{
    TakeEntry(*m_pEdit, m_szPassword);
    COkCancelDlg::OnOK();
}

void CPasswordDlg::OnCancel()
{
    ClearEntry(*m_pEdit);
    COkCancelDlg::OnCancel();
}

void CPasswordDlg::OnEraseBkgnd(QPainter& painter)
{
    // The label box runs from (10, 15) with the size of the client area.
    painter.drawText(QRect(10, 15, ClientRect().width(), ClientRect().height()), Qt::AlignLeft | Qt::AlignTop,
                     QStringLiteral("Password: "));
}
