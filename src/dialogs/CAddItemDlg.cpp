/*
 * Collects the description of one new protected item: its type, a path chosen only by browsing,
 * and the protection. The constructor builds every control at its template rectangle. Each showing
 * runs OnInitDialog, which first puts all controls back up and empties the path, then presses what
 * the stored category asks for. OnBrowse picks one of three browsers from the checked type, and
 * each browser writes its result through SetPathText. OnConfirm, reached from the OK button and
 * from every accept, copies the path and the checked state into the public result fields before
 * the dialog closes with IDOK.
 */
#include "dialogs/CAddItemDlg.h"

#include "dialogs/CDriveSelectDlg.h"
#include "dialogs/FixedDrives.h"
#include "dialogs/MessageBoxes.h"
#include "platform/DriveMap.h"
#include "res/ResourceIds.h"
#include "res/Resources.h"
#include "skin/CSkinButton.h"
#include "skin/ControlId.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

namespace {

// Shows text with no icon, titled with the program name.
void ShowPlainMessage(QWidget* parent, const char* text)
{
    ShowMessageBox(parent, QString::fromLatin1(kAppTitle), QString::fromLatin1(text), QMessageBox::NoIcon);
}

// Reports a chosen path that the drive map cannot express, with the reason given by the path
// helper.
void ShowUnrepresentable(QWidget* parent, const char* what, const std::string& reason)
{
    ShowWarning(parent, QStringLiteral("The chosen %1 cannot be protected:\n%2")
                            .arg(QString::fromLatin1(what), QString::fromStdString(reason)));
}

// Bitmap 153 with the colour of its first pixel replaced by the window
// colour, so that its background blends into the button.
QIcon BrowseIcon()
{
    // The conversion to ARGB32 makes pixel() return full RGBA values, which can be compared
    // directly with the rgba() colour below. A missing bitmap gives an empty icon.
    QImage image = LoadBitmapResource(IDB_BROWSE).convertToFormat(QImage::Format_ARGB32);
    if (image.isNull())
        return {};
    // The key is the full RGBA value of the top-left pixel. Only pixels that equal it exactly are
    // recoloured.
    const QRgb key = image.pixel(0, 0);
    // The replacement is the palette's Base role.
    const QRgb window = QApplication::palette().color(QPalette::Base).rgba();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == key)
                image.setPixel(x, y, window);
    return QIcon(QPixmap::fromImage(image));
}

// Turns the dialog's path into the bytes the file system uses for it, in the local 8-bit encoding.
// These bytes are what the path helpers receive.
std::string HostName(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

} // namespace

// The default drive source loads the drive map again each time the drive browser opens, not once
// here.
CAddItemDlg::CAddItemDlg(QWidget* parent)
    : CSkinDialog(IDD_ADD_ITEM, parent),
      m_pTypeGroup(new QButtonGroup(this)),
      m_pWrite(MakeToggle(IDC_WRITE_PROTECT, IDB_WRITE_PROTECT)),
      m_pFull(MakeToggle(IDC_FULL_PROTECT, IDB_FULL_PROTECT)),
      m_pPathEdit(new QLineEdit(this)),
      m_pBrowse(new QPushButton(this)),
      m_pConfirm(new CSkinButton(this, IDC_CONFIRM)),
      m_fixedDrives([] { return FixedDrivesOf(DriveMap::Load()); })
{
    // Clears the stay-on-top flag that the CSkinDialog constructor sets.
    setWindowFlag(Qt::WindowStaysOnTopHint, false);
    // The three frames go to the bottom of the sibling stack, so the toggles, the edit and the
    // buttons always draw above them.
    for (const int frame : {IDC_TYPE_GROUP, IDC_PATH_GROUP, IDC_PROTECT_GROUP}) {
        auto* group = new QGroupBox(this);
        SetControlId(group, frame);
        group->setGeometry(ControlRect(frame));
        group->lower();
    }
    // Each pair gives a toggle's control id and the bitmap on it.
    const std::pair<int, int> types[] = {
        {IDC_ITEM_FILE, IDB_FILE}, {IDC_ITEM_FOLDER, IDB_FOLDER}, {IDC_ITEM_DRIVE, IDB_DRIVE}};
    // The group ids count up from ItemTypeFile in the order File, Folder, Drive. CheckedType,
    // ApplyCategory and TypeButton look buttons up by these ids, so the three item types must be
    // consecutive values in that order.
    int typeId = ItemTypeFile;
    for (const auto& [controlId, bitmapId] : types)
        m_pTypeGroup->addButton(MakeToggle(controlId, bitmapId), typeId++);
    // Only the type toggles are grouped. The two protection toggles stay independent, so both can
    // be down together.
    m_pTypeGroup->setExclusive(true);

    SetControlId(m_pPathEdit, IDC_ITEM_PATH);
    m_pPathEdit->setGeometry(ControlRect(IDC_ITEM_PATH));
    // Read-only, so the path changes only through the browsers and ResetControls.
    m_pPathEdit->setReadOnly(true);

    SetControlId(m_pBrowse, IDC_BROWSE);
    m_pBrowse->setGeometry(ControlRect(IDC_BROWSE));
    // The button shows only an icon, so "..." gives it a name for accessibility.
    m_pBrowse->setAccessibleName(QStringLiteral("..."));
    m_pBrowse->setIcon(BrowseIcon());
    m_pBrowse->setIconSize(QSize(18, 18));
    m_pBrowse->setAutoDefault(false);
    connect(m_pBrowse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    connect(m_pConfirm, &CSkinButton::clicked, this, [this] { OnConfirm(); });
}

CAddItemDlg::~CAddItemDlg() = default;

// The toggle's icon is shown at the bitmap's own pixel size.
QPushButton* CAddItemDlg::MakeToggle(int controlId, int bitmapId)
{
    auto* button = new QPushButton(this);
    SetControlId(button, controlId);
    button->setGeometry(ControlRect(controlId));
    button->setCheckable(true);
    // Enter belongs to the dialog, not to the focused toggle.
    button->setAutoDefault(false);
    const QImage image = LoadBitmapResource(bitmapId);
    button->setIcon(QIcon(QPixmap::fromImage(image)));
    button->setIconSize(image.size());
    return button;
}

void CAddItemDlg::SetCategory(int category)
{
    // Only stored here; it is applied at the next OnInitDialog.
    m_nCategory = category;
}

void CAddItemDlg::SetFixedDriveSource(FixedDriveSource source)
{
    m_fixedDrives = std::move(source);
}

QAbstractButton& CAddItemDlg::TypeButton(AddItemType type) const
{
    // The type must be one of the three item types, since NoItemType has no button in the group.
    return *m_pTypeGroup->button(type);
}

QAbstractButton& CAddItemDlg::WriteProtectButton() const
{
    return *m_pWrite;
}

QAbstractButton& CAddItemDlg::FullProtectButton() const
{
    return *m_pFull;
}

void CAddItemDlg::OnInitDialog()
{
    // The cursor is set before PlaceDialogButton, which hands the current skin cursor to the OK
    // button.
    SetSkinCursor(LoadProgramCursor());
    PlaceDialogButton(*m_pConfirm, IDB_OK, IDB_OK_HOVER, kConfirmPos.x(), kConfirmPos.y());
    // Resetting comes first, so an unknown category leaves every toggle up and the path empty.
    ResetControls();
    ApplyCategory();
}

void CAddItemDlg::ResetControls()
{
    // An exclusive group keeps one button down; it lets go only while it is
    // not exclusive.
    m_pTypeGroup->setExclusive(false);
    for (QAbstractButton* button : m_pTypeGroup->buttons())
        button->setChecked(false);
    m_pTypeGroup->setExclusive(true);
    m_pWrite->setChecked(false);
    m_pFull->setChecked(false);
    // Empties both the stored bytes and the edit.
    SetPathText({});
}

void CAddItemDlg::ApplyCategory()
{
    const CategoryChoice choice = ChoiceForCategory(m_nCategory);
    // A category without a choice leaves everything as ResetControls put it.
    if (choice.itemType == NoItemType)
        return;
    m_pTypeGroup->button(choice.itemType)->setChecked(true);
    m_pWrite->setChecked(choice.writeProtect);
    m_pFull->setChecked(choice.fullProtect);
}

AddItemType CAddItemDlg::CheckedType() const
{
    // The group is exclusive, so at most one of these is checked.
    for (const AddItemType type : {ItemTypeFile, ItemTypeFolder, ItemTypeDrive})
        if (m_pTypeGroup->button(type)->isChecked())
            return type;
    return NoItemType;
}

void CAddItemDlg::SetPathText(std::string text)
{
    m_strEditText = std::move(text);
    // Passing the length decodes the whole string, including any byte after an embedded null.
    // Bytes that are not valid UTF-8 change only what the edit shows, never m_strEditText.
    m_pPathEdit->setText(QString::fromUtf8(m_strEditText.data(), static_cast<qsizetype>(m_strEditText.size())));
}

void CAddItemDlg::OnBrowse()
{
    switch (CheckedType()) {
    case ItemTypeFile:
        BrowseFiles();
        break;
    case ItemTypeFolder:
        BrowseFolder();
        break;
    case ItemTypeDrive:
        BrowseDrive();
        break;
    case NoItemType:
        // Browsing needs a type, because the type decides which browser opens.
        ShowPlainMessage(this, "Please choose item type first!");
        break;
    }
}

// Accepts several existing files at once. Cancelling leaves the path as it was.
void CAddItemDlg::BrowseFiles()
{
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    if (dialog.exec() != QDialog::Accepted)
        return;
    std::vector<std::string> files;
    for (const QString& file : dialog.selectedFiles())
        files.push_back(HostName(file));
    // The drive map is loaded fresh for each browse, and all selected files go to
    // SelectedFilesText in a single call.
    const BrowsedPath chosen = SelectedFilesText(DriveMap::Load(), files);
    if (!chosen.Ok()) {
        // Never a part of the selection: the path stays as it was.
        ShowUnrepresentable(this, "file", chosen.error);
        return;
    }
    SetPathText(chosen.path);
}

void CAddItemDlg::BrowseFolder()
{
    // One loaded map serves both the start folder and the conversion of the result.
    const DriveMap drives = DriveMap::Load();
    QFileDialog dialog(this, QStringLiteral("Title"), QFile::decodeName(FolderBrowserStart(drives).c_str()));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    // A cancelled or failed browse leaves an empty path.
    std::string text;
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        const BrowsedPath chosen = SelectedFolderText(drives, HostName(dialog.selectedFiles().front()));
        if (chosen.Ok())
            text = chosen.path;
        else
            ShowUnrepresentable(this, "folder", chosen.error);
    }
    SetPathText(std::move(text));
}

void CAddItemDlg::BrowseDrive()
{
    // The list is fetched once. The index the drive dialog returns then refers to the same list
    // that was shown.
    const std::vector<FixedDrive> drives = m_fixedDrives();
    CDriveSelectDlg dialog(this);
    dialog.SetDrives(drives);
    if (dialog.DoModal() != IDOK)
        return;
    // "My Computer", or nothing selected, names no drive: the path stays.
    const int chosen = dialog.m_nSelected;
    // Filters out kNoDrive (-1) and any index past the end of the list.
    if (chosen < 0 || static_cast<std::size_t>(chosen) >= drives.size())
        return;
    // The path is only the drive letter; for example, a drive with letter 'D' gives "D".
    SetPathText(std::string(1, drives[static_cast<std::size_t>(chosen)].letter));
}

void CAddItemDlg::OnConfirm()
{
    // The path is copied even when the dialog then stays open because no protection is chosen.
    m_strPath = m_strEditText;
    const AddItemType type = CheckedType();
    if (type == NoItemType) {
        // With no type checked the dialog still closes with IDOK. m_nItemType and both toggle
        // fields keep their values from earlier.
        CSkinDialog::OnOK();
        return;
    }
    m_nItemType = type;
    m_bWriteProtect = m_pWrite->isChecked() ? 1 : 0;
    m_bFullProtect = m_pFull->isChecked() ? 1 : 0;
    // For example, File checked with both toggles up: m_nItemType is already 1, but the message
    // appears and the dialog stays open.
    if (m_bWriteProtect == 0 && m_bFullProtect == 0) {
        ShowPlainMessage(this, "Please choose protect type first!");
        return;
    }
    // Calls the base OnOK by name, because the override sends control back into OnConfirm.
    CSkinDialog::OnOK();
}

void CAddItemDlg::OnOK()
{
    OnConfirm();
}

void CAddItemDlg::OnEraseBkgnd(QPainter& painter)
{
    // Each label's box runs from its position to the client size, so the text is never wrapped
    // early. Drawing is clipped to the widget.
    const QSize room = ClientRect().size();
    const std::pair<QPoint, const char*> labels[] = {{kTypeLabelPos, "Please choose item type"},
                                                     {kPathLabelPos, "Item path:"},
                                                     {kProtectLabelPos, "Please choose protected type"}};
    for (const auto& [pos, text] : labels)
        painter.drawText(QRect(pos, room), Qt::AlignLeft | Qt::AlignTop, QString::fromLatin1(text));
}

// Overrides the base behaviour with nothing, so a showing neither raises nor activates the window.
void CAddItemDlg::OnShowWindow(bool) {}
