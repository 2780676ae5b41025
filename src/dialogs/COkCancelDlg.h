#pragma once

#include "dialogs/CSkinDialog.h"

class CSkinButton;

// A skinned dialog with the bitmap OK and Cancel buttons in one row of its
// client area: OK at x 45, Cancel 55 pixels after the OK image's width. They
// run OnOK and OnCancel.
class COkCancelDlg : public CSkinDialog {
    Q_OBJECT

public:
    COkCancelDlg(int templateId, int buttonRowY, QWidget* parent = nullptr);

    CSkinButton& OkButton() const { return *m_pOk; }
    CSkinButton& CancelButton() const { return *m_pCancel; }

protected:
    // Places the buttons with their images; a dialog that overrides it
    // calls it first.
    void OnInitDialog() override;

private:
    int m_nButtonY;
    CSkinButton* m_pOk;
    CSkinButton* m_pCancel;
};
