#pragma once

#include "dialogs/CSkinDialog.h"
#include "dialogs/PasswordText.h"

class CSkinButton;
class QLineEdit;

// Asks for a new password twice. OK is accepted only when both entries, each
// cut to 29 bytes, are equal; the new password is then in m_szNewPassword.
class CChangePasswordDlg : public CSkinDialog {
    Q_OBJECT

public:
    explicit CChangePasswordDlg(QWidget* parent = nullptr);
    ~CChangePasswordDlg() override;

    PasswordBuffer m_szNewPassword{};

    QLineEdit& NewPasswordEdit() const { return *m_pNewEdit; }
    QLineEdit& ConfirmEdit() const { return *m_pConfirmEdit; }
    CSkinButton& OkButton() const { return *m_pOk; }
    CSkinButton& CancelButton() const { return *m_pCancel; }

protected:
    void OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnEraseBkgnd(QPainter& painter) override;

private:
    QLineEdit* m_pNewEdit;
    QLineEdit* m_pConfirmEdit;
    CSkinButton* m_pOk;
    CSkinButton* m_pCancel;
};
