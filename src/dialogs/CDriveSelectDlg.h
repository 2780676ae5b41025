#pragma once

#include "dialogs/DriveList.h"

#include <QDialog>

#include <vector>

class QPushButton;
class QTreeWidget;

// Lets the user pick one fixed drive from a tree with the single root
// "My Computer" and one child per drive. It has the system's own frame. Made
// for one use by the add item dialog: SetDrives, DoModal, then m_nSelected.
class CDriveSelectDlg : public QDialog {
    Q_OBJECT

public:
    // The item data of the root entry, and the result when no drive was
    // chosen.
    static constexpr int kNoDrive = -1;

    explicit CDriveSelectDlg(QWidget* parent = nullptr);
    ~CDriveSelectDlg() override;

    // The fixed drives to list, in the caller's order; any number of them.
    void SetDrives(std::vector<FixedDrive> drives);

    // IDOK with m_nSelected filled; IDCANCEL (Cancel, Escape, close box) with
    // nothing changed.
    int DoModal();

    // The position of the chosen drive in the list given to SetDrives, or
    // kNoDrive for "My Computer" or no selection.
    int m_nSelected = kNoDrive;

    QTreeWidget& Tree() const { return *m_pTree; }
    QPushButton& OkButton() const { return *m_pOk; }
    QPushButton& CancelButton() const { return *m_pCancel; }

    void accept() override;
    void reject() override;

protected:
    void OnInitDialog();
    void OnOK();

private:
    std::vector<FixedDrive> m_drives;
    QTreeWidget* m_pTree;
    QPushButton* m_pOk;
    QPushButton* m_pCancel;
};
