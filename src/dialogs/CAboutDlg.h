#pragma once

#include "dialogs/CSkinDialog.h"

#include <QImage>

class CSkinButton;

// The product picture, "..\skins\base\about.bmp" cut to its top-left
// 220 x 100 pixels, and an OK button. The picture is read again at every
// showing; without it the box shows the background.
class CAboutDlg : public CSkinDialog {
    Q_OBJECT

public:
    static constexpr int kPictureWidth = 220;
    static constexpr int kPictureHeight = 100;
    static constexpr int kPictureX = 20;
    static constexpr int kPictureY = 0;

    explicit CAboutDlg(QWidget* parent = nullptr);
    ~CAboutDlg() override;

    CSkinButton& OkButton() const { return *m_pOk; }

protected:
    void OnInitDialog() override;
    void OnEraseBkgnd(QPainter& painter) override;

private:
    QImage m_bmpAbout;
    CSkinButton* m_pOk;
};
