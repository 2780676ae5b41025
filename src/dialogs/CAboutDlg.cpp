#include "dialogs/CAboutDlg.h"

#include "platform/WorkingPaths.h"
#include "res/ResourceIds.h"
#include "skin/CSkinButton.h"

#include <QPainter>

namespace {

constexpr int kOkX = 80;
constexpr int kOkY = 135;

} // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : CSkinDialog(IDD_ABOUT, parent), m_pOk(new CSkinButton(this, IDOK))
{
    connect(m_pOk, &CSkinButton::clicked, this, [this] { OnOK(); });
}

CAboutDlg::~CAboutDlg() = default;

void CAboutDlg::OnInitDialog()
{
    PlaceDialogButton(*m_pOk, IDB_OK, IDB_OK_HOVER, kOkX, kOkY);
    // Read at every showing: a missing file leaves a null picture.
    m_bmpAbout = LoadSkinImage(QString::fromStdString(ResolveWorkingPath("..\\skins\\base\\about.bmp").string()));
    update();
}

void CAboutDlg::OnEraseBkgnd(QPainter& painter)
{
    // The top-left 220 x 100 pixels of the picture, whatever its size; a
    // smaller picture leaves the rest of the block to the background.
    const QRect block = QRect(0, 0, kPictureWidth, kPictureHeight) & m_bmpAbout.rect();
    if (!block.isEmpty()) {
        painter.drawImage(QPoint(kPictureX, kPictureY), m_bmpAbout, block);
    }
}
