#include "skin/CSkinButton.h"

#include "skin/ControlId.h"
#include "skin/SkinImages.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

CSkinButton::CSkinButton(QWidget* parent, int controlId) : QWidget(parent)
{
    SetControlId(this, controlId);
    setMouseTracking(true);
    setFocusPolicy(Qt::TabFocus);
    setCursor(m_cursor);
}

void CSkinButton::LoadImages(const QString& normalFile, const QString& hoverFile, const QString& pressedFile)
{
    SetImages(LoadSkinImage(normalFile), LoadSkinImage(hoverFile), LoadSkinImage(pressedFile));
}

void CSkinButton::SetImages(const QImage& normal, const QImage& hover, const QImage& pressed)
{
    m_normal = normal;
    m_hover = hover;
    m_pressed = pressed;
    m_nWidth = normal.isNull() ? 0 : normal.width();
    m_nHeight = normal.isNull() ? 0 : normal.height();
    m_tracker.Reset();
    m_drawnState = ButtonState::Normal;
    // The control takes the size of its normal image wherever it is placed.
    setFixedSize(m_nWidth, m_nHeight);
}

void CSkinButton::SetSkinCursor(const QCursor& cursor)
{
    m_cursor = cursor;
    setCursor(m_cursor);
}

QSize CSkinButton::sizeHint() const
{
    return QSize(m_nWidth, m_nHeight);
}

const QImage& CSkinButton::ImageOf(ButtonState state) const
{
    switch (state) {
    case ButtonState::Hover:
        return m_hover;
    case ButtonState::Pressed:
        return m_pressed;
    case ButtonState::Normal:
        break;
    }
    return m_normal;
}

void CSkinButton::DrawState(ButtonState state)
{
    m_drawnState = state;
    repaint();
}

void CSkinButton::paintEvent(QPaintEvent*)
{
    // The image alone, unscaled from its top-left corner: no button face, no
    // focus rectangle.
    const QImage& image = ImageOf(m_drawnState);
    if (!image.isNull()) {
        QPainter painter(this);
        painter.drawImage(QPoint(0, 0), image);
    }
}

void CSkinButton::Apply(const ButtonReaction& reaction)
{
    // Capture needs nothing more here: a widget keeps the pointer from a press
    // to its release, and hears the pointer leave through leaveEvent.
    if (reaction.draw) {
        DrawState(reaction.state);
    }
}

bool CSkinButton::SendClick()
{
    const QPointer<CSkinButton> alive(this);
    emit clicked();
    return !alive.isNull();
}

void CSkinButton::mouseMoveEvent(QMouseEvent* event)
{
    Apply(m_tracker.OnMouseMove(rect().contains(event->position().toPoint())));
}

void CSkinButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    Apply(m_tracker.OnLButtonDown(rect().contains(event->position().toPoint())));
}

void CSkinButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const bool inside = rect().contains(event->position().toPoint());
    // The click is handled while the button still shows Pressed.
    if (m_tracker.IsClick(inside) && !SendClick()) {
        return;
    }
    Apply(m_tracker.OnLButtonUp(inside));
}

void CSkinButton::leaveEvent(QEvent*)
{
    if (m_tracker.Mode() == TrackMode::Idle) {
        Apply(m_tracker.OnMouseMove(false));
    }
}

void CSkinButton::keyReleaseEvent(QKeyEvent* event)
{
    // The keyboard click of a focused button, as a standard button gives it.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat() && m_tracker.Mode() == TrackMode::Idle) {
        SendClick();
        return;
    }
    QWidget::keyReleaseEvent(event);
}
