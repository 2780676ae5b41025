/*
 * Lets the user choose one drive from a two-level tree, inside the system's own frame. Its size
 * and control rectangles come straight from the dialog template. DoModal rebuilds the tree from
 * m_drives through OnInitDialog and then runs the dialog. Each drive item stores its position in
 * m_drives as item data, and the root stores kNoDrive. The OK button and every accept go to OnOK,
 * which copies the selected item's data into m_nSelected and ends with IDOK. Cancel, Escape and
 * the close box go through reject and end with IDCANCEL.
 */
#include "dialogs/CDriveSelectDlg.h"

#include "res/DialogTemplates.h"
#include "res/ResourceIds.h"
#include "res/Resources.h"
#include "skin/ControlId.h"

#include <QPushButton>
#include <QTreeWidget>

namespace {

constexpr int kDriveImage = 0;
constexpr int kComputerImage = 1;
constexpr int kImageSize = 16;
constexpr QRgb kMaskColour = 0xFFFFFFu;

// The control id must exist in the template, because the lookup result is dereferenced without a
// check. The rectangle is used as it stands, with no client offset, since no skin frame surrounds
// the controls.
QRect TemplateRect(const DialogTemplate& dialog, int controlId)
{
    const PixelRect pixels = ControlPixels(dialog, *FindControlTemplate(dialog, controlId));
    return QRect(pixels.x, pixels.y, pixels.width, pixels.height);
}

QString Utf8Text(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

CDriveSelectDlg::CDriveSelectDlg(QWidget* parent)
    : QDialog(parent),
      m_pTree(new QTreeWidget(this)),
      m_pOk(new QPushButton(QStringLiteral("OK"), this)),
      m_pCancel(new QPushButton(QStringLiteral("Cancel"), this))
{
    const DialogTemplate& dialog = DialogTemplateOf(IDD_DRIVE_SELECT);
    setWindowTitle(QString::fromUtf8(dialog.title.data(), static_cast<qsizetype>(dialog.title.size())));
    const PixelRect client = ClientPixels(dialog);
    // Fixes the client area to the template size. The system frame lies outside it.
    setFixedSize(client.width, client.height);

    SetControlId(m_pTree, IDC_DRIVE_TREE);
    m_pTree->setGeometry(TemplateRect(dialog, IDC_DRIVE_TREE));
    m_pTree->setHeaderHidden(true);
    m_pTree->setRootIsDecorated(true);
    m_pTree->setIconSize(QSize(kImageSize, kImageSize));
    m_pTree->setSelectionMode(QAbstractItemView::SingleSelection);

    SetControlId(m_pOk, IDOK);
    m_pOk->setGeometry(TemplateRect(dialog, IDOK));
    // The default button, so Enter accepts.
    m_pOk->setDefault(true);
    SetControlId(m_pCancel, IDCANCEL);
    m_pCancel->setGeometry(TemplateRect(dialog, IDCANCEL));
    m_pCancel->setAutoDefault(false);
    connect(m_pOk, &QPushButton::clicked, this, [this] { accept(); });
    connect(m_pCancel, &QPushButton::clicked, this, [this] { reject(); });
}

CDriveSelectDlg::~CDriveSelectDlg() = default;

void CDriveSelectDlg::SetDrives(std::vector<FixedDrive> drives)
{
    m_drives = std::move(drives);
}

int CDriveSelectDlg::DoModal()
{
    OnInitDialog();
    return exec();
}

void CDriveSelectDlg::OnInitDialog()
{
    // Replaces the template title that the constructor set.
    setWindowTitle(QStringLiteral("Please choose drives"));
    const QList<QImage> images = SplitImageList(LoadBitmapResource(IDB_DRIVE_TREE), kImageSize, kMaskColour);
    // An index past the end of the split images gives an empty icon instead of reading out of
    // range.
    auto imageAt = [&images](int index) {
        return index < images.size() ? QIcon(QPixmap::fromImage(images[index])) : QIcon();
    };

    // Removes the items of the previous showing, so the drives are not listed twice.
    m_pTree->clear();
    auto* computer = new QTreeWidgetItem(m_pTree, QStringList{QStringLiteral("My Computer")});
    computer->setIcon(0, imageAt(kComputerImage));
    computer->setData(0, Qt::UserRole, kNoDrive);
    for (std::size_t i = 0; i < m_drives.size(); ++i) {
        auto* drive = new QTreeWidgetItem(computer, QStringList{Utf8Text(DriveItemText(m_drives[i]))});
        drive->setIcon(0, imageAt(kDriveImage));
        // The data is the drive's position in m_drives, which the caller uses to index its own
        // list.
        drive->setData(0, Qt::UserRole, static_cast<int>(i));
    }
    // Closed and nothing chosen: the user opens "My Computer" to see the drives.
    computer->setExpanded(false);
    // With nothing selected, an OK without a choice yields kNoDrive.
    m_pTree->clearSelection();
    m_pTree->setCurrentItem(nullptr);
}

void CDriveSelectDlg::OnOK()
{
    const QList<QTreeWidgetItem*> selected = m_pTree->selectedItems();
    // Single selection means at most one item. Choosing the root yields its stored kNoDrive.
    m_nSelected = selected.isEmpty() ? kNoDrive : selected.front()->data(0, Qt::UserRole).toInt();
    done(IDOK);
}

// Routes every accept through OnOK, so m_nSelected is set before the dialog closes.
void CDriveSelectDlg::accept()
{
    OnOK();
}

void CDriveSelectDlg::reject()
{
    done(IDCANCEL);
}
