/*
 * Turns a top-level widget into a skinned, frameless window by filtering its events. Paint events
 * fill the client area, draw a palette-coloured fallback frame, then draw the image copies that
 * SkinFrameGeometry lists. Mouse events are hit-tested against the same geometry to press caption
 * buttons, start a move or resize, and pick the cursor. A move or resize is handed to the window
 * system when it accepts one; otherwise the press records a start point, each left-button move
 * recomputes the window rectangle, and the release ends it. Image setters push their sizes into
 * the geometry, so paint and hit zones stay in step.
 */
#include "skin/SkinFrame.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

// A null image maps to a zero size, which the geometry treats as an absent image.
SkinSize SizeOf(const QImage& image)
{
    return image.isNull() ? SkinSize{} : SkinSize{image.width(), image.height()};
}

// Empty rectangles, including negative widths or heights, become a null QRect, so callers can test
// isNull().
QRect ToQRect(const SkinRect& rect)
{
    return rect.IsEmpty() ? QRect() : QRect(rect.x, rect.y, rect.width, rect.height);
}

// OnSetCursor passes only sizing shapes here and sets the skin cursor directly, so the arrow
// fallback covers just Skin and unlisted values.
Qt::CursorShape ShapeOf(FrameCursor cursor)
{
    switch (cursor) {
    case FrameCursor::SizeHorizontal:
        return Qt::SizeHorCursor;
    case FrameCursor::SizeVertical:
        return Qt::SizeVerCursor;
    case FrameCursor::SizeDiagonalDown:
        return Qt::SizeFDiagCursor;
    case FrameCursor::SizeDiagonalUp:
        return Qt::SizeBDiagCursor;
    case FrameCursor::Skin:
        break;
    }
    return Qt::ArrowCursor;
}

// Maps each flag one to one; a corner hit yields two edges, e.g. TopLeft gives LeftEdge | TopEdge
// for startSystemResize.
Qt::Edges ToQtEdges(const FrameEdges& edges)
{
    Qt::Edges result;
    result.setFlag(Qt::LeftEdge, edges.left);
    result.setFlag(Qt::TopEdge, edges.top);
    result.setFlag(Qt::RightEdge, edges.right);
    result.setFlag(Qt::BottomEdge, edges.bottom);
    return result;
}

} // namespace

// Parenting to the window ties the frame's lifetime to it. The margins are cx at the sides, cy + s
// at the top and cy at the bottom, the same bands SkinFrameGeometry::ClientRect leaves, so layouts
// stay clear of the frame. Mouse tracking supplies the button-less moves that drive the cursor.
SkinFrame::SkinFrame(QWidget* window, Kind kind) : QObject(window), m_pWindow(window), m_kind(kind)
{
    // The frame is ours: no system title bar or borders. Set before the
    // window is first shown.
    m_pWindow->setWindowFlag(Qt::FramelessWindowHint, true);
    m_pWindow->setMouseTracking(true);
    const FrameMetrics& metrics = m_geometry.Metrics();
    m_pWindow->setContentsMargins(metrics.cx, metrics.cy + metrics.s, metrics.cx, metrics.cy);
    m_pWindow->setCursor(m_skinCursor);
    m_pWindow->installEventFilter(this);
}

SkinFrame::~SkinFrame() = default;

void SkinFrame::SetCaptionImages(const QImage& titleBar, const QImage& close, const QImage& maximize,
                                 const QImage& restore, const QImage& minimize)
{
    m_titleBar = titleBar;
    m_close = close;
    m_maximize = maximize;
    m_restore = restore;
    m_minimize = minimize;
    // Resets to the maximise image even on a maximised window; the next SetMaximized or state
    // change sets it again.
    m_geometry.SetShowRestore(false);
    // Absent images drop their copies and button slots, so the geometry needs the new sizes before
    // the next paint or hit test.
    UpdateImageSizes();
}

void SkinFrame::SetBorderImages(const QImage& horizontal, const QImage& vertical)
{
    m_horizontalBorder = horizontal;
    m_verticalBorder = vertical;
    UpdateImageSizes();
}

void SkinFrame::SetImages(const SkinFrameImages& images)
{
    // A dialog gets null maximise, restore and minimise images, so their sizes are zero and
    // ButtonRects gives them no slot.
    if (m_kind == Kind::MainWindow) {
        SetCaptionImages(images.titleBar, images.close, images.maximize, images.restore, images.minimize);
    } else {
        SetCaptionImages(images.titleBar, images.close, QImage(), QImage(), QImage());
    }
    SetBorderImages(images.horizontalBorder, images.verticalBorder);
}

void SkinFrame::SetBackColor(const QColor& colour)
{
    m_backColor = colour;
    m_pWindow->update();
}

void SkinFrame::SetSkinCursor(const QCursor& cursor)
{
    m_skinCursor = cursor;
    // Keeps the cache in step with the cursor just set, so a later sizing hit is applied and a
    // skin hit is skipped.
    m_appliedCursor = FrameCursor::Skin;
    m_pWindow->setCursor(m_skinCursor);
}

void SkinFrame::UpdateImageSizes()
{
    // Every field is a SkinSize, so a swapped argument would still compile; the order must follow
    // FrameImageSizes.
    m_geometry.SetImageSizes(FrameImageSizes{SizeOf(m_titleBar), SizeOf(m_close), SizeOf(m_maximize),
                                             SizeOf(m_restore), SizeOf(m_minimize), SizeOf(m_horizontalBorder),
                                             SizeOf(m_verticalBorder)});
    m_pWindow->update();
}

QRect SkinFrame::ClientRect() const
{
    // Whole-window size, frame included, because the geometry works in window coordinates.
    return ToQRect(m_geometry.ClientRect(m_pWindow->width(), m_pWindow->height()));
}

QRect SkinFrame::ToScreen(const SkinRect& rect) const
{
    const QRect local = ToQRect(rect);
    // Offsets by the window origin on screen; an absent button stays a null rectangle.
    return local.isNull() ? QRect() : local.translated(m_pWindow->mapToGlobal(QPoint(0, 0)));
}

QRect SkinFrame::CloseRect() const
{
    return ToScreen(m_geometry.ButtonRects(m_pWindow->width()).close);
}

QRect SkinFrame::MaxRestoreRect() const
{
    return ToScreen(m_geometry.ButtonRects(m_pWindow->width()).maxRestore);
}

QRect SkinFrame::MinimizeRect() const
{
    return ToScreen(m_geometry.ButtonRects(m_pWindow->width()).minimize);
}

const QImage& SkinFrame::ImageOf(FrameImage image) const
{
    switch (image) {
    case FrameImage::TitleBar:
        return m_titleBar;
    case FrameImage::Close:
        return m_close;
    case FrameImage::Maximize:
        return m_maximize;
    case FrameImage::Restore:
        return m_restore;
    case FrameImage::Minimize:
        return m_minimize;
    case FrameImage::HorizontalBorder:
        return m_horizontalBorder;
    case FrameImage::VerticalBorder:
        break;
    }
    return m_verticalBorder;
}

void SkinFrame::PaintCopies(QPainter& painter, const std::vector<SkinCopy>& copies) const
{
    for (const SkinCopy& copy : copies) {
        // Sources were already cut to the image's pixels by the geometry; destinations may reach
        // past the window and the painter clips them.
        painter.drawImage(QPoint(copy.destX, copy.destY), ImageOf(copy.image), ToQRect(copy.source));
    }
}

void SkinFrame::PaintFrame(QPainter& painter) const
{
    // clear() keeps capacity, so repeated paints reuse the buffer; the member is mutable because
    // painting is const.
    m_copies.clear();
    m_geometry.AppendFrameCopies(m_copies, m_pWindow->width(), m_pWindow->height());
    PaintCopies(painter, m_copies);
}

void SkinFrame::PaintPlainFrame(QPainter& painter) const
{
    // What shows where a skin image is absent: a plain border and caption in
    // the window's palette.
    const int width = m_pWindow->width();
    const int height = m_pWindow->height();
    const QRect client = ClientRect();
    const QColor border = m_pWindow->palette().color(QPalette::Mid);
    // The top band spans the full width down to the client top, covering the top border and the
    // caption row.
    painter.fillRect(QRect(0, 0, width, client.top()), border);
    painter.fillRect(QRect(0, client.top(), client.left(), height - client.top()), border);
    // QRect::right() is left + width - 1, hence the +1: a client at x 4, width 192 has right 195,
    // so this band starts at 196.
    painter.fillRect(QRect(client.right() + 1, client.top(), width - client.right() - 1, height - client.top()),
                     border);
    painter.fillRect(QRect(client.left(), client.bottom() + 1, client.width(), height - client.bottom() - 1),
                     border);
    // A window narrower than 2cx gives a negative caption width, which ToQRect turns into a null
    // rectangle.
    painter.fillRect(ToQRect(m_geometry.CaptionRect(width)), m_pWindow->palette().color(QPalette::Highlight));
}

void SkinFrame::OnPaint()
{
    QPainter painter(m_pWindow);
    // Fallback first and skin copies over it, so only areas without an image keep the palette
    // colours.
    painter.fillRect(ClientRect(), m_backColor);
    PaintPlainFrame(painter);
    PaintFrame(painter);
}

FrameHit SkinFrame::HitTest(QPoint windowPos) const
{
    // Only the main window is resizable; a dialog's border answers Border, which the press
    // handlers swallow without acting.
    return m_geometry.HitTest(windowPos.x(), windowPos.y(), m_pWindow->width(), m_pWindow->height(), IsResizable());
}

void SkinFrame::OnSetCursor(FrameHit hit)
{
    // Caption, buttons, client and Border all show the skin cursor.
    const FrameCursor cursor = IsSizingBorder(hit) ? CursorForHit(hit) : FrameCursor::Skin;
    // Skips unchanged shapes so moves within one zone do not reset the cursor on every event.
    if (cursor == m_appliedCursor) {
        return;
    }
    m_appliedCursor = cursor;
    if (cursor == FrameCursor::Skin) {
        m_pWindow->setCursor(m_skinCursor);
    } else {
        m_pWindow->setCursor(ShapeOf(cursor));
    }
}

void SkinFrame::OnSysCommandMinimize()
{
    // Emitted before the hide or minimise, so receivers still see the window shown.
    emit minimizeRequested();
    if (m_kind == Kind::MainWindow) {
        // The main window goes to the tray instead of the task bar.
        m_pWindow->hide();
    } else {
        m_pWindow->showMinimized();
    }
}

void SkinFrame::SetMaximized(bool maximize)
{
    // Set before the show call so the repaint draws the matching image; OnWindowStateChange then
    // sets it again from the real state.
    m_geometry.SetShowRestore(maximize);
    if (maximize) {
        m_pWindow->showMaximized();
    } else {
        m_pWindow->showNormal();
    }
    m_pWindow->update();
}

void SkinFrame::BeginMove(QPoint globalPos)
{
    QWindow* handle = m_pWindow->windowHandle();
    // When the platform offers no system move, startSystemMove returns false and the frame drives
    // the move from mouse moves.
    if (handle != nullptr && handle->startSystemMove()) {
        return;
    }
    m_drag = Drag::Move;
    m_dragStartGlobal = globalPos;
    // Every later move applies the full delta from this start, not an increment.
    m_dragStartGeometry = m_pWindow->geometry();
}

void SkinFrame::BeginResize(FrameHit hit, QPoint globalPos)
{
    // Stored before the system attempt because the manual fallback in OnMouseMove reads them.
    m_dragEdges = EdgesForHit(hit);
    QWindow* handle = m_pWindow->windowHandle();
    if (handle != nullptr && handle->startSystemResize(ToQtEdges(m_dragEdges))) {
        return;
    }
    m_drag = Drag::Resize;
    m_dragStartGlobal = globalPos;
    m_dragStartGeometry = m_pWindow->geometry();
}

bool SkinFrame::OnNcLButtonDown(QMouseEvent* event)
{
    const QPoint globalPos = event->globalPosition().toPoint();
    const FrameHit hit = HitTest(event->position().toPoint());
    if (hit == FrameHit::Client || hit == FrameHit::Nowhere) {
        return false;
    }
    switch (hit) {
    case FrameHit::CloseButton:
        m_pWindow->close();
        return true;
    case FrameHit::MinButton:
        OnSysCommandMinimize();
        return true;
    case FrameHit::MaxButton:
        // Reachable only when the current maximise/restore image is present, since ButtonRects
        // gives no slot otherwise.
        SetMaximized(!m_pWindow->isMaximized());
        return true;
    default:
        break;
    }
    // A maximised window stays where it is: presses on its caption and borders
    // are dropped.
    if (m_pWindow->isMaximized()) {
        return true;
    }
    // A press on Border matches neither branch and is still swallowed.
    if (hit == FrameHit::Caption) {
        BeginMove(globalPos);
    } else if (IsSizingBorder(hit)) {
        BeginResize(hit, globalPos);
    }
    return true;
}

bool SkinFrame::OnNcLButtonDblClk(QMouseEvent* event)
{
    const FrameHit hit = HitTest(event->position().toPoint());
    if (hit == FrameHit::Client || hit == FrameHit::Nowhere) {
        return false;
    }
    // A double-click on the caption maximises or restores a window that can be
    // maximised; the maximise/restore image follows the new state.
    if (hit == FrameHit::Caption && m_kind == Kind::MainWindow) {
        SetMaximized(!m_pWindow->isMaximized());
    }
    return true;
}

bool SkinFrame::OnMouseMove(QMouseEvent* event)
{
    // A move with no drag, or with the left button up, ends any manual drag and refreshes the
    // cursor; returning false lets the widget see it too.
    if (m_drag == Drag::None || !(event->buttons() & Qt::LeftButton)) {
        m_drag = Drag::None;
        OnSetCursor(HitTest(event->position().toPoint()));
        return false;
    }
    const QPoint delta = event->globalPosition().toPoint() - m_dragStartGlobal;
    const QRect start = m_dragStartGeometry;
    if (m_drag == Drag::Move) {
        m_pWindow->move(start.topLeft() + delta);
        return true;
    }
    const FrameMetrics& metrics = m_geometry.Metrics();
    // Room for both side borders and three caption slots across, and both bands plus the caption
    // down; a larger widget minimum wins.
    const int minWidth = std::max(m_pWindow->minimumWidth(), 2 * metrics.cx + 3 * metrics.s);
    const int minHeight = std::max(m_pWindow->minimumHeight(), 2 * metrics.cy + metrics.s);
    int left = start.left();
    int top = start.top();
    int right = start.left() + start.width();
    int bottom = start.top() + start.height();
    if (m_dragEdges.left) {
        // Clamped so the opposite edge stays put: right 500, minWidth 100, left 100 dragged by
        // +450 gives min(550, 400) = 400.
        left = std::min(left + delta.x(), right - minWidth);
    }
    if (m_dragEdges.right) {
        right = std::max(right + delta.x(), left + minWidth);
    }
    if (m_dragEdges.top) {
        top = std::min(top + delta.y(), bottom - minHeight);
    }
    if (m_dragEdges.bottom) {
        bottom = std::max(bottom + delta.y(), top + minHeight);
    }
    m_pWindow->setGeometry(left, top, right - left, bottom - top);
    return true;
}

bool SkinFrame::OnLButtonUp(QMouseEvent* event)
{
    // Only a release ending a frame-driven drag is swallowed.
    if (event->button() != Qt::LeftButton || m_drag == Drag::None) {
        return false;
    }
    m_drag = Drag::None;
    return true;
}

void SkinFrame::OnWindowStateChange()
{
    // The image follows the window's state, whoever changed it.
    m_geometry.SetShowRestore(m_pWindow->isMaximized());
    m_pWindow->update();
    // Only the main window turns minimising into hiding; a dialog stays minimised.
    if (m_kind == Kind::MainWindow && m_pWindow->isMinimized()) {
        // Minimised by the window manager: hide instead, once the state change
        // has been delivered.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Re-checked when the queued call runs, since the state may have changed
                // meanwhile; the flag is cleared before hiding so the window no longer carries the
                // minimised state when shown again.
                if (m_pWindow->isMinimized()) {
                    m_pWindow->setWindowState(m_pWindow->windowState() & ~Qt::WindowMinimized);
                    OnSysCommandMinimize();
                }
            },
            Qt::QueuedConnection);
    }
}

bool SkinFrame::eventFilter(QObject* watched, QEvent* event)
{
    // Events of any other watched object pass through untouched.
    if (watched != m_pWindow) {
        return false;
    }
    switch (event->type()) {
    case QEvent::Paint:
        // Frame and background first; the window's own painting (labels) goes
        // on top.
        OnPaint();
        // Returning false lets the window's own paint handler run after the frame.
        return false;
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Only left presses count; other buttons reach the widget.
        return mouse->button() == Qt::LeftButton && OnNcLButtonDown(mouse);
    }
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        return mouse->button() == Qt::LeftButton && OnNcLButtonDblClk(mouse);
    }
    case QEvent::MouseMove:
        return OnMouseMove(static_cast<QMouseEvent*>(event));
    case QEvent::MouseButtonRelease:
        return OnLButtonUp(static_cast<QMouseEvent*>(event));
    case QEvent::WindowStateChange:
        OnWindowStateChange();
        return false;
    default:
        return false;
    }
}
