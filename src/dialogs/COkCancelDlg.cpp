/*
 * Adds the bitmap OK and Cancel buttons that many skinned dialogs share. The constructor connects
 * them to the virtual OnOK and OnCancel, so a subclass's overrides run on a click. OnInitDialog
 * places both buttons on one row at each showing.
 */
#include "dialogs/COkCancelDlg.h"

#include "res/ResourceIds.h"
#include "skin/CSkinButton.h"

namespace {

constexpr int kOkX = 45;
// Cancel starts this far after the OK image's width.
constexpr int kCancelGap = 55;

} // namespace

COkCancelDlg::COkCancelDlg(int templateId, int buttonRowY, QWidget* parent)
    : CSkinDialog(templateId, parent),
      m_nButtonY(buttonRowY),
      m_pOk(new CSkinButton(this, IDOK)),
      m_pCancel(new CSkinButton(this, IDCANCEL))
{
    connect(m_pOk, &CSkinButton::clicked, this, [this] { OnOK(); });
    connect(m_pCancel, &CSkinButton::clicked, this, [this] { OnCancel(); });
}

void COkCancelDlg::OnInitDialog()
{
    PlaceDialogButton(*m_pOk, IDB_OK, IDB_OK_HOVER, kOkX, m_nButtonY);
    // Cancel's x position depends on OK's width, so OK must be placed first. For example, if OK is
    // 60 pixels wide, Cancel goes to x 115.
    PlaceDialogButton(*m_pCancel, IDB_CANCEL, IDB_CANCEL_HOVER, m_pOk->Width() + kCancelGap, m_nButtonY);
}
