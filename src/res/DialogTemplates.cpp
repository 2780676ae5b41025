#include "res/DialogTemplates.h"

#include "res/ResourceIds.h"

#include <cstdlib>

namespace {

// The main window: seven toolbar buttons (placed again by its layout), the
// category tree and the item list.
constexpr ControlTemplate kMainControls[] = {
    {IDC_MAINMENU, ControlKind::BitmapButton, 13, 7, 17, 17},
    {IDC_ADD, ControlKind::BitmapButton, 37, 7, 17, 17},
    {IDC_DELETE, ControlKind::BitmapButton, 61, 7, 17, 17},
    {IDC_RESUME, ControlKind::BitmapButton, 85, 7, 17, 17},
    {IDC_PAUSE, ControlKind::BitmapButton, 109, 7, 17, 17},
    {IDC_PAUSE_ALL, ControlKind::BitmapButton, 133, 7, 17, 17},
    {IDC_ABOUT, ControlKind::BitmapButton, 157, 7, 17, 17},
    {IDC_TREE, ControlKind::TreeView, 13, 31, 105, 278},
    {IDC_LIST, ControlKind::ListView, 125, 31, 280, 278},
};

// The password prompt.
constexpr ControlTemplate kPasswordControls[] = {
    {IDC_PASSWORD, ControlKind::PasswordEdit, 43, 7, 79, 12},
    {IDOK, ControlKind::BitmapButton, 15, 19, 50, 14},
    {IDCANCEL, ControlKind::BitmapButton, 65, 21, 50, 14},
};

// The change-password dialog: the new password and its confirmation.
constexpr ControlTemplate kChangePasswordControls[] = {
    {IDC_NEW_PASSWORD, ControlKind::PasswordEdit, 58, 7, 72, 12},
    {IDC_CONFIRM_PASSWORD, ControlKind::PasswordEdit, 58, 23, 72, 12},
    {IDOK, ControlKind::BitmapButton, 16, 36, 50, 14},
    {IDCANCEL, ControlKind::BitmapButton, 73, 36, 50, 14},
};

// The about box: its picture is painted, its one control is OK.
constexpr ControlTemplate kAboutControls[] = {
    {IDOK, ControlKind::BitmapButton, 36, 62, 50, 14},
};

// The add item dialog: the item type row, the path row and the protection
// row, each in a frame, and the bitmap OK (placed again in pixels).
constexpr ControlTemplate kAddItemControls[] = {
    {IDC_TYPE_GROUP, ControlKind::GroupBox, 7, 3, 155, 35},
    {IDC_ITEM_FILE, ControlKind::BitmapRadio, 14, 23, 35, 10},
    {IDC_ITEM_FOLDER, ControlKind::BitmapRadio, 66, 23, 35, 10},
    {IDC_ITEM_DRIVE, ControlKind::BitmapRadio, 118, 23, 35, 10},
    {IDC_PATH_GROUP, ControlKind::GroupBox, 7, 39, 155, 24},
    {IDC_ITEM_PATH, ControlKind::PathEdit, 42, 47, 104, 12},
    {IDC_BROWSE, ControlKind::PushButton, 148, 48, 11, 11},
    {IDC_PROTECT_GROUP, ControlKind::GroupBox, 7, 64, 155, 32},
    {IDC_WRITE_PROTECT, ControlKind::BitmapCheck, 32, 82, 43, 10},
    {IDC_FULL_PROTECT, ControlKind::BitmapCheck, 95, 82, 43, 10},
    {IDC_CONFIRM, ControlKind::BitmapButton, 61, 98, 39, 11},
};

// The drive selection dialog: the drive tree, OK and Cancel.
constexpr ControlTemplate kDriveSelectControls[] = {
    {IDC_DRIVE_TREE, ControlKind::TreeView, 7, 7, 98, 54},
    {IDOK, ControlKind::PushButton, 7, 66, 44, 11},
    {IDCANCEL, ControlKind::PushButton, 61, 66, 44, 11},
};

constexpr DialogTemplate kTemplates[] = {
    {IDD_WINOSTREL_DIALOG, "WinOstrel 1.00", kSansSerifFontUnits, 420, 316, true, kMainControls},
    {IDD_PASSWORD, "", kSystemFontUnits, 129, 45, false, kPasswordControls},
    {IDD_CHANGE_PASSWORD, "", kSystemFontUnits, 137, 57, false, kChangePasswordControls},
    {IDD_ABOUT, "About", kSystemFontUnits, 129, 83, false, kAboutControls},
    {IDD_ADD_ITEM, "", kSystemFontUnits, 169, 116, false, kAddItemControls},
    {IDD_DRIVE_SELECT, "Dialog", kSystemFontUnits, 112, 81, false, kDriveSelectControls},
};

} // namespace

const DialogTemplate* FindDialogTemplate(int id)
{
    for (const DialogTemplate& dialog : kTemplates) {
        if (dialog.id == id) {
            return &dialog;
        }
    }
    return nullptr;
}

const DialogTemplate& DialogTemplateOf(int id)
{
    const DialogTemplate* dialog = FindDialogTemplate(id);
    if (dialog == nullptr) {
        std::abort();
    }
    return *dialog;
}

const ControlTemplate* FindControlTemplate(const DialogTemplate& dialog, int controlId)
{
    for (const ControlTemplate& control : dialog.controls) {
        if (control.id == controlId) {
            return &control;
        }
    }
    return nullptr;
}

PixelRect ClientPixels(const DialogTemplate& dialog)
{
    return PixelRect{0, 0, DialogUnitsToPixelsX(dialog.cx, dialog.units), DialogUnitsToPixelsY(dialog.cy, dialog.units)};
}

PixelRect ControlPixels(const DialogTemplate& dialog, const ControlTemplate& control)
{
    return PixelRect{DialogUnitsToPixelsX(control.x, dialog.units), DialogUnitsToPixelsY(control.y, dialog.units),
                     DialogUnitsToPixelsX(control.cx, dialog.units), DialogUnitsToPixelsY(control.cy, dialog.units)};
}
