#pragma once

#include "skin/SkinButtonStateMachine.h"

#include <QCursor>
#include <QImage>
#include <QWidget>

// A button drawn from three images (normal, hover, pressed) for the state of
// the pointer. A click is a press inside followed by a release inside; leaving
// and re-entering while held shows Normal and then Pressed again, and a
// release outside cancels the click. Each click is reported once, by clicked().
class CSkinButton : public QWidget {
    Q_OBJECT

public:
    explicit CSkinButton(QWidget* parent = nullptr, int controlId = 0);

    // Loads the three images from files at their stored size (a missing file
    // gives an absent image, which draws nothing), takes the size of the
    // normal image and returns to Idle / Normal. Nothing is drawn until the
    // next pointer event or paint.
    void LoadImages(const QString& normalFile, const QString& hoverFile, const QString& pressedFile);
    // The same with images already loaded (the dialog buttons' resources).
    void SetImages(const QImage& normal, const QImage& hover, const QImage& pressed);
    void SetSkinCursor(const QCursor& cursor);
    // Draws the image of `state` now.
    void DrawState(ButtonState state);

    // The size of the normal image, 0 x 0 when it is absent.
    int Width() const { return m_nWidth; }
    int Height() const { return m_nHeight; }
    ButtonState State() const { return m_tracker.State(); }
    TrackMode Mode() const { return m_tracker.Mode(); }
    const QCursor& SkinCursor() const { return m_cursor; }

    QSize sizeHint() const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void Apply(const ButtonReaction& reaction);
    const QImage& ImageOf(ButtonState state) const;
    // Sends the click; false when the button was destroyed while it was handled.
    bool SendClick();

    int m_nWidth = 0;
    int m_nHeight = 0;
    QImage m_normal;
    QImage m_hover;
    QImage m_pressed;
    SkinButtonStateMachine m_tracker;
    ButtonState m_drawnState = ButtonState::Normal;
    QCursor m_cursor{Qt::ArrowCursor};
};
