#pragma once

#include "dialogs/COkCancelDlg.h"
#include "dialogs/PasswordText.h"

class QLineEdit;

// Asks for the current password. On OK the first 29 bytes of the entry are in
// m_szPassword; whoever reads it copies it and at once empties it.
class CPasswordDlg : public COkCancelDlg {
    Q_OBJECT

public:
    explicit CPasswordDlg(QWidget* parent = nullptr);
    ~CPasswordDlg() override;

    PasswordBuffer m_szPassword{};

    QLineEdit& PasswordEdit() const { return *m_pEdit; }

protected:
    void OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnEraseBkgnd(QPainter& painter) override;

private:
    QLineEdit* m_pEdit;
};
