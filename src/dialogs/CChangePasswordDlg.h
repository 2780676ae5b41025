#pragma once

#include "dialogs/COkCancelDlg.h"
#include "dialogs/PasswordText.h"

class QLineEdit;

// Asks for a new password twice. OK is accepted only when both entries, each
// cut to 29 bytes, are equal; the new password is then in m_szNewPassword.
class CChangePasswordDlg : public COkCancelDlg {
    Q_OBJECT

public:
    explicit CChangePasswordDlg(QWidget* parent = nullptr);
    ~CChangePasswordDlg() override;

    PasswordBuffer m_szNewPassword{};

    QLineEdit& NewPasswordEdit() const { return *m_pNewEdit; }
    QLineEdit& ConfirmEdit() const { return *m_pConfirmEdit; }

protected:
    void OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnEraseBkgnd(QPainter& painter) override;

private:
    QLineEdit* m_pNewEdit;
    QLineEdit* m_pConfirmEdit;
};
