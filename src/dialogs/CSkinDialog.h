#pragma once

#include "res/DialogTemplates.h"
#include "skin/SkinImages.h"

#include <QColor>
#include <QCursor>
#include <QDialog>

class CSkinButton;
class QPainter;
class SkinFrame;

// A modal dialog of the program: a template's client area inside the skinned
// frame (title bar, close button, borders), the flat background, the skin
// cursor, and the labels the dialog paints. The dialog object lives as long
// as its owner and is shown again and again; each showing starts with
// OnInitDialog. Whenever it is shown or hidden it comes to the front, above
// the windows of other programs.
class CSkinDialog : public QDialog {
    Q_OBJECT

public:
    explicit CSkinDialog(int templateId, QWidget* parent = nullptr);
    ~CSkinDialog() override;

    // The frame set-up, handed down once by the main window.
    void SetFrameImages(const SkinFrameImages& images);
    void SetBackColor(const QColor& colour);
    void SetSkinCursor(const QCursor& cursor);
    const QCursor& SkinCursor() const { return m_cursor; }
    QColor BackColor() const { return m_backColor; }

    // Runs the dialog modally: IDOK when it was accepted, IDCANCEL for
    // Cancel, Escape or the frame's close button.
    int DoModal();

    SkinFrame& Frame() const { return *m_pFrame; }
    // The client area in window coordinates.
    QRect ClientRect() const;

    void accept() override;
    void reject() override;

protected:
    virtual void OnInitDialog() {}
    virtual void OnOK();
    virtual void OnCancel();
    // Draws the dialog's own labels and pictures over the background, with
    // the origin at the client area's top-left corner.
    virtual void OnEraseBkgnd(QPainter& painter);
    // The dialog came up or went away: to the front, topmost.
    virtual void OnShowWindow(bool show);

    // A window position from client pixels.
    QPoint FromClient(int x, int y) const;
    // The template rectangle of a control, in window pixels.
    QRect ControlRect(int controlId) const;
    // Gives an OK or Cancel button its resource images and the cursor and
    // moves it to (x, y) of the client area at the size of its normal image.
    void PlaceDialogButton(CSkinButton& button, int normalId, int hoverId, int x, int y);

    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    const DialogTemplate& m_template;
    SkinFrame* m_pFrame;
    QColor m_backColor;
    QCursor m_cursor{Qt::ArrowCursor};
};
