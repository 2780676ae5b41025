#pragma once

#include "dialogs/AddItemChoices.h"
#include "dialogs/CSkinDialog.h"
#include "dialogs/DriveList.h"

#include <functional>
#include <string>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QLineEdit;
class QPushButton;

// The dialog in which the user describes new protected items: the item type
// (File, Folder, Drive), the path, chosen only by browsing, and the
// protection ("Write Protect", "Full Protect" or both). It touches neither the
// lists nor the daemon: after IDOK the caller reads the results below. Every
// showing starts with all toggles up and an empty path, then presses what
// SetCategory asked for. Unlike the other skinned dialogs it is not kept on
// top.
class CAddItemDlg : public CSkinDialog {
    Q_OBJECT

public:
    using FixedDriveSource = std::function<std::vector<FixedDrive>()>;

    // Client pixels of the OK button and of the three labels.
    static constexpr QPoint kConfirmPos{140, 200};
    static constexpr QPoint kTypeLabelPos{90, 20};
    static constexpr QPoint kPathLabelPos{17, 100};
    static constexpr QPoint kProtectLabelPos{75, 140};

    explicit CAddItemDlg(QWidget* parent = nullptr);
    ~CAddItemDlg() override;

    // The category to preselect at the next showing; anything outside 1 to 6
    // preselects nothing.
    void SetCategory(int category);
    // Where the drive dialog's list comes from; by default the fixed drives
    // of the machine's drive map.
    void SetFixedDriveSource(FixedDriveSource source);

    // Set by SetCategory.
    int m_nCategory = 0;
    // The results of the last OnConfirm: 1 file, 2 folder, 3 drive; the two
    // toggles (0 or 1, both may be 1); the path text, taken whole.
    int m_nItemType = 0;
    int m_bWriteProtect = 0;
    int m_bFullProtect = 0;
    std::string m_strPath;

    QAbstractButton& TypeButton(AddItemType type) const;
    QAbstractButton& WriteProtectButton() const;
    QAbstractButton& FullProtectButton() const;
    QLineEdit& PathEdit() const { return *m_pPathEdit; }
    QPushButton& BrowseButton() const { return *m_pBrowse; }
    CSkinButton& ConfirmButton() const { return *m_pConfirm; }
    // The path text as it stands in the edit.
    const std::string& PathText() const { return m_strEditText; }

protected:
    void OnInitDialog() override;
    // Enter, and anything else that would accept the dialog, goes through
    // OnConfirm, so that IDOK always comes with its results.
    void OnOK() override;
    void OnEraseBkgnd(QPainter& painter) override;
    // Shown like an ordinary window: neither raised nor kept on top.
    void OnShowWindow(bool show) override;

    void ApplyCategory();
    void OnBrowse();
    void OnConfirm();

private:
    QPushButton* MakeToggle(int controlId, int bitmapId);
    void ResetControls();
    AddItemType CheckedType() const;
    void SetPathText(std::string text);
    void BrowseFiles();
    void BrowseFolder();
    void BrowseDrive();

    QButtonGroup* m_pTypeGroup;
    QPushButton* m_pWrite;
    QPushButton* m_pFull;
    QLineEdit* m_pPathEdit;
    QPushButton* m_pBrowse;
    CSkinButton* m_pConfirm;
    // The exact bytes of the path text; the edit shows them decoded.
    std::string m_strEditText;
    FixedDriveSource m_fixedDrives;
};
