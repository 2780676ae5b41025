#pragma once

#include "dialogs/CSkinDialog.h"
#include "dialogs/PasswordText.h"

class CSkinButton;
class QLineEdit;

// Asks for the current password. On OK the first 29 bytes of the entry are in
// m_szPassword; whoever reads it copies it and at once empties it.
class CPasswordDlg : public CSkinDialog {
    Q_OBJECT

public:
    explicit CPasswordDlg(QWidget* parent = nullptr);
    ~CPasswordDlg() override;

    PasswordBuffer m_szPassword{};

    QLineEdit& PasswordEdit() const { return *m_pEdit; }
    CSkinButton& OkButton() const { return *m_pOk; }
    CSkinButton& CancelButton() const { return *m_pCancel; }

protected:
    void OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnEraseBkgnd(QPainter& painter) override;

private:
    QLineEdit* m_pEdit;
    CSkinButton* m_pOk;
    CSkinButton* m_pCancel;
};
