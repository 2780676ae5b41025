#pragma once

#include "skin/SkinFrameGeometry.h"
#include "skin/SkinImages.h"

#include <QColor>
#include <QCursor>
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QRect>

class QMouseEvent;
class QPainter;
class QWidget;

// The bitmap frame of a skinned window. Attached to a top-level widget, it
// makes the window frameless and draws a title bar, caption buttons and four
// borders from the skin images in a margin of SM_CXFRAME / SM_CYFRAME pixels
// plus a caption of SM_CYSIZE, fills the client area with the background
// colour, acts on presses on its caption buttons, moves the window by its
// caption, resizes it by its borders (main window only) and sets the cursor:
// sizing arrows over sizing borders, the skin cursor everywhere else.
//
// The window's contents margins are set to the frame, so layouts stay inside
// the client area; widgets placed by hand add ClientRect().topLeft().
class SkinFrame : public QObject {
    Q_OBJECT

public:
    // The main window has the full set and a sizing frame; a dialog has a
    // fixed frame with the title bar, the close button and the borders.
    enum class Kind { MainWindow, Dialog };

    static constexpr QRgb kDefaultBackColor = 0xFF000000u | kSkinBackgroundRgb;

    explicit SkinFrame(QWidget* window, Kind kind = Kind::MainWindow);
    ~SkinFrame() override;

    SkinFrame(const SkinFrame&) = delete;
    SkinFrame& operator=(const SkinFrame&) = delete;

    // Stores the five caption images (null images are absent) and makes the
    // maximise image the current maximise/restore image.
    void SetCaptionImages(const QImage& titleBar, const QImage& close, const QImage& maximize,
                          const QImage& restore, const QImage& minimize);
    void SetBorderImages(const QImage& horizontal, const QImage& vertical);
    // All seven at once; a dialog takes only the title bar, close and borders.
    void SetImages(const SkinFrameImages& images);
    void SetBackColor(const QColor& colour);
    void SetSkinCursor(const QCursor& cursor);

    QWidget* Window() const { return m_pWindow; }
    QColor BackColor() const { return m_backColor; }
    const QCursor& SkinCursor() const { return m_skinCursor; }
    bool ShowsRestoreImage() const { return m_geometry.ShowsRestore(); }

    // The client area in window coordinates.
    QRect ClientRect() const;
    // The caption-button rectangles in screen coordinates (empty when absent).
    QRect CloseRect() const;
    QRect MaxRestoreRect() const;
    QRect MinimizeRect() const;

    // Draw into a painter whose origin is the window's top-left corner.
    void PaintFrame(QPainter& painter) const;

signals:
    // The minimise button was pressed, or the window manager minimised the
    // main window; the main window is hidden instead of minimised, after this
    // signal.
    void minimizeRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Drag { None, Move, Resize };

    void OnPaint();
    bool OnNcLButtonDown(QMouseEvent* event);
    bool OnNcLButtonDblClk(QMouseEvent* event);
    bool OnMouseMove(QMouseEvent* event);
    bool OnLButtonUp(QMouseEvent* event);
    void OnWindowStateChange();
    void OnSetCursor(FrameHit hit);
    void OnSysCommandMinimize();

    FrameHit HitTest(QPoint windowPos) const;
    bool IsResizable() const { return m_kind == Kind::MainWindow; }
    QRect ToScreen(const SkinRect& rect) const;
    const QImage& ImageOf(FrameImage image) const;
    void PaintCopies(QPainter& painter, const std::vector<SkinCopy>& copies) const;
    void PaintPlainFrame(QPainter& painter) const;
    void UpdateImageSizes();
    void SetMaximized(bool maximize);
    void BeginMove(QPoint globalPos);
    void BeginResize(FrameHit hit, QPoint globalPos);

    QWidget* m_pWindow;
    Kind m_kind;
    SkinFrameGeometry m_geometry;
    QImage m_titleBar;
    QImage m_close;
    QImage m_maximize;
    QImage m_restore;
    QImage m_minimize;
    QImage m_horizontalBorder;
    QImage m_verticalBorder;
    QColor m_backColor{kDefaultBackColor};
    QCursor m_skinCursor{Qt::ArrowCursor};
    // The shape last given to the window, so that a move within one zone
    // does not set the cursor again.
    FrameCursor m_appliedCursor = FrameCursor::Skin;

    // The copies of the paint in progress; kept so that painting reuses it.
    mutable std::vector<SkinCopy> m_copies;

    // A move or resize driven by the frame itself, where the window system
    // offers none.
    Drag m_drag = Drag::None;
    FrameEdges m_dragEdges;
    QPoint m_dragStartGlobal;
    QRect m_dragStartGeometry;
};
