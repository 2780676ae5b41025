#include "dialogs/CPasswordDlg.h"

#include "dialogs/PasswordEdit.h"
#include "res/ResourceIds.h"
#include "skin/CSkinButton.h"

#include <QLineEdit>
#include <QPainter>

namespace {

constexpr int kButtonY = 50;
constexpr int kOkX = 45;
// Cancel starts this far after the OK image's width.
constexpr int kCancelGap = 55;

} // namespace

CPasswordDlg::CPasswordDlg(QWidget* parent)
    : CSkinDialog(IDD_PASSWORD, parent),
      m_pEdit(CreatePasswordEdit(this, IDC_PASSWORD)),
      m_pOk(new CSkinButton(this, IDOK)),
      m_pCancel(new CSkinButton(this, IDCANCEL))
{
    m_pEdit->setGeometry(ControlRect(IDC_PASSWORD));
    connect(m_pOk, &CSkinButton::clicked, this, [this] { OnOK(); });
    connect(m_pCancel, &CSkinButton::clicked, this, [this] { OnCancel(); });
}

CPasswordDlg::~CPasswordDlg()
{
    Wipe(m_szPassword);
}

void CPasswordDlg::OnInitDialog()
{
    ClearEntry(*m_pEdit);
    PlaceDialogButton(*m_pOk, IDB_OK, IDB_OK_HOVER, kOkX, kButtonY);
    PlaceDialogButton(*m_pCancel, IDB_CANCEL, IDB_CANCEL_HOVER, m_pOk->Width() + kCancelGap, kButtonY);
    m_pEdit->setFocus();
}

void CPasswordDlg::OnOK()
{
    TakeEntry(*m_pEdit, m_szPassword);
    CSkinDialog::OnOK();
}

void CPasswordDlg::OnCancel()
{
    ClearEntry(*m_pEdit);
    CSkinDialog::OnCancel();
}

void CPasswordDlg::OnEraseBkgnd(QPainter& painter)
{
    painter.drawText(QRect(10, 15, ClientRect().width(), ClientRect().height()), Qt::AlignLeft | Qt::AlignTop,
                     QStringLiteral("Password: "));
}
