/*
 * Tests SkinFrame on real top-level windows: painting, contents margins, caption-button actions,
 * dragging, resizing and cursors. Coded gives each image pixel a value built from its own
 * coordinates and an image tag, so one pixel grabbed from the window shows which source pixel
 * landed there; At builds that expected value. FramedWindow creates the window, attaches a frame
 * with images and a cross skin cursor, and sets a fixed geometry. Tests that send input call Show
 * first. They find caption buttons through the frame's rectangles, which are in global
 * coordinates, and map them back with Middle.
 */
#include "skin/SkinFrame.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Test images whose every pixel names its own place: red = x, green = y,
// blue = which image. A grabbed pixel then tells exactly which source pixel
// was copied there.
enum Tag : int { kTitle = 10, kClose = 20, kMax = 30, kRestore = 40, kMin = 50, kHBorder = 60, kVBorder = 70 };

// x and y go into the red and green channels, so every side must stay under 256 pixels; the
// largest here is 80.
QImage Coded(int width, int height, Tag tag)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y, qRgb(x, y, tag));
        }
    }
    return image;
}

// The expected grabbed value for source pixel (x, y) of the tagged image.
QRgb At(Tag tag, int x, int y)
{
    return qRgb(x, y, tag);
}

SkinFrameImages CodedSet()
{
    // The same shapes as the geometry tests: an 80 x 18 title, 18 x 18 buttons, and 80 x 4 and 4 x
    // 80 borders.
    return SkinFrameImages{Coded(80, 18, kTitle),   Coded(18, 18, kClose), Coded(18, 18, kMax),
                           Coded(18, 18, kRestore), Coded(18, 18, kMin),   Coded(80, 4, kHBorder),
                           Coded(4, 80, kVBorder)};
}

// A top-level window with a frame of the given kind, at a fixed size.
struct FramedWindow {
    // Declared before frame, so the window exists when the initialiser list builds the frame on
    // it; the frame is the window's child and is destroyed with it.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    SkinFrame* frame;

    FramedWindow(SkinFrame::Kind kind, int width, int height, const SkinFrameImages& images = CodedSet())
        : frame(new SkinFrame(window.get(), kind))
    {
        frame->SetImages(images);
        frame->SetSkinCursor(QCursor(Qt::CrossCursor));
        // The geometry is set before any show, so grabs of windows that are never shown still have
        // the requested size.
        window->setGeometry(100, 100, width, height);
    }

    void Show()
    {
        window->show();
        // Input is sent only after the window is exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // Converted to RGB32 so pixel() returns values that compare directly with the qRgb-built
    // expectations.
    QImage Grab() const { return window->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // The middle of a caption-button rectangle (its pixel 8, 8), in window
    // coordinates.
    QPoint Middle(const QRect& screenRect) const { return window->mapFromGlobal(screenRect.center()); }
};

TEST(SkinFrameWidget, PaintedFrameHoldsTheSkinPixelsWhereTheyWereCopied)
{
    struct Case {
        const char* what;
        SkinFrame::Kind kind;
        int width;
        int height;
        int x;
        int y;
        QRgb expected;
    };
    constexpr auto Main = SkinFrame::Kind::MainWindow;
    constexpr auto Dialog = SkinFrame::Kind::Dialog;
    // The title left cap sits at (4, 4), so window (6, 7) shows source (2, 3). Title tiles start
    // at x = 31, so x = 200 is 169 in, which is source column 31 + 9 = 40. The 400-wide right cap
    // starts at 361 from source column 49, so x = 365 reads 53, as does x = 375 on the 401-wide
    // window, whose cap starts at 371. A dialog shows that cap's column 49 where a main window has
    // its maximise button.
    const Case cases[] = {
        {"title left cap", Main, 400, 300, 6, 7, At(kTitle, 2, 3)},
        {"title tile", Main, 400, 300, 200, 10, At(kTitle, 40, 6)},
        {"title right cap, even", Dialog, 400, 300, 365, 10, At(kTitle, 53, 6)},
        {"title right cap, odd", Dialog, 401, 307, 375, 10, At(kTitle, 53, 6)},
        {"close button", Main, 400, 300, 380, 5, At(kClose, 2, 1)},
        {"maximise button", Main, 400, 300, 361, 21, At(kMax, 1, 17)},
        {"minimise button", Main, 400, 300, 342, 4, At(kMin, 0, 0)},
        {"dialog: title where the maximise button would be", Dialog, 400, 300, 361, 21, At(kTitle, 49, 17)},
        {"top border left cap", Main, 400, 300, 10, 3, At(kHBorder, 10, 3)},
        {"top border tile", Main, 400, 300, 100, 2, At(kHBorder, 30, 2)},
        {"top border right cap, even", Main, 400, 300, 390, 1, At(kHBorder, 70, 1)},
        {"top border right cap, odd", Main, 401, 307, 390, 2, At(kHBorder, 60, 2)},
        {"bottom border", Main, 400, 300, 100, 297, At(kHBorder, 30, 1)},
        {"left border", Main, 400, 300, 1, 150, At(kVBorder, 1, 30)},
        {"top-left corner is the vertical border", Main, 400, 300, 0, 0, At(kVBorder, 0, 0)},
        {"bottom-left corner", Main, 400, 300, 2, 299, At(kVBorder, 2, 79)},
        {"right border", Main, 400, 300, 398, 150, At(kVBorder, 2, 30)},
        {"right border bottom cap, odd", Main, 401, 307, 399, 306, At(kVBorder, 2, 70)},
        {"client background", Main, 400, 300, 200, 150, qRgb(235, 235, 235)},
        {"dialog client background", Dialog, 401, 307, 4, 22, qRgb(235, 235, 235)},
    };
    // The top border's right cap is at 370 from source column 50, so x = 390 reads 70; on the
    // 401-wide window it starts at 380 and reads 60. Vertical borders are painted last, so the
    // top-left corner shows the vertical image. At H = 307 the right bottom cap starts at 283 from
    // source row 47, so y = 306 reads 70. Without SetBackColor the client is expected in (235,
    // 235, 235).
    for (const Case& c : cases) {
        FramedWindow framed(c.kind, c.width, c.height);
        const QImage grabbed = framed.Grab();
        // The grab must have the requested size, or the coordinates below would land elsewhere.
        ASSERT_EQ(grabbed.size(), QSize(c.width, c.height)) << c.what;
        EXPECT_EQ(grabbed.pixel(c.x, c.y), c.expected)
            << c.what << ": got " << std::hex << grabbed.pixel(c.x, c.y) << ", want " << c.expected;
    }
}

TEST(SkinFrameWidget, AbsentImagesLeaveAPlainFrameAndTheBackColourIsUsed)
{
    SkinFrameImages images = CodedSet();
    images.titleBar = QImage();
    images.verticalBorder = QImage();
    FramedWindow framed(SkinFrame::Kind::MainWindow, 400, 300, images);
    framed.frame->SetBackColor(QColor(10, 20, 30));
    const QImage grabbed = framed.Grab();
    const QPalette palette = framed.window->palette();
    // With the title and vertical border images removed, the palette's Highlight fills the caption
    // and Mid the side borders. The horizontal border and close button are still drawn from their
    // images.
    EXPECT_EQ(grabbed.pixel(200, 10), palette.color(QPalette::Highlight).rgb());
    EXPECT_EQ(grabbed.pixel(1, 150), palette.color(QPalette::Mid).rgb());
    EXPECT_EQ(grabbed.pixel(100, 2), At(kHBorder, 30, 2));
    EXPECT_EQ(grabbed.pixel(380, 5), At(kClose, 2, 1));
    // SetBackColor replaces the default client colour.
    EXPECT_EQ(grabbed.pixel(200, 150), qRgb(10, 20, 30));
}

TEST(SkinFrameWidget, ContentsStayInsideTheFrame)
{
    FramedWindow framed(SkinFrame::Kind::Dialog, 300, 200);
    // Margins are the border and caption sizes: 4 on the sides and bottom, 4 + 18 = 22 at the top,
    // leaving a 292 x 174 client (300 − 8, 200 − 26).
    EXPECT_EQ(framed.window->contentsMargins(), QMargins(4, 22, 4, 4));
    EXPECT_EQ(framed.frame->ClientRect(), QRect(4, 22, 292, 174));
    // The window loses its system frame; the skin frame draws its own.
    EXPECT_TRUE(framed.window->windowFlags().testFlag(Qt::FramelessWindowHint));
}

TEST(SkinFrameWidget, MaximiseAndRestoreButtonSwapsTheImage)
{
    FramedWindow framed(SkinFrame::Kind::MainWindow, 400, 300);
    framed.Show();
    // The rectangle is read again after this click, because maximising moves the slot with the
    // window.
    QTest::mouseClick(framed.window.get(), Qt::LeftButton, {}, framed.Middle(framed.frame->MaxRestoreRect()));
    EXPECT_TRUE(framed.window->isMaximized());
    EXPECT_TRUE(framed.frame->ShowsRestoreImage());
    const QPoint restoreAt = framed.Middle(framed.frame->MaxRestoreRect());
    // While the window is maximised, the same slot shows the restore image at its pixel (8, 8).
    EXPECT_EQ(framed.Grab().pixel(restoreAt), At(kRestore, 8, 8));

    QTest::mouseClick(framed.window.get(), Qt::LeftButton, {}, restoreAt);
    EXPECT_FALSE(framed.window->isMaximized());
    EXPECT_FALSE(framed.frame->ShowsRestoreImage());
    // Once restored, the slot shows the maximise image again.
    EXPECT_EQ(framed.Grab().pixel(framed.Middle(framed.frame->MaxRestoreRect())), At(kMax, 8, 8));
}

TEST(SkinFrameWidget, DoubleClickOnTheCaptionMaximisesAndRestores)
{
    FramedWindow framed(SkinFrame::Kind::MainWindow, 400, 300);
    framed.Show();
    // (150, 10) is caption: inside the caption row and left of the minimise slot at 342.
    QTest::mouseDClick(framed.window.get(), Qt::LeftButton, {}, QPoint(150, 10));
    EXPECT_TRUE(framed.window->isMaximized());
    EXPECT_TRUE(framed.frame->ShowsRestoreImage());
    QTest::mouseDClick(framed.window.get(), Qt::LeftButton, {}, QPoint(150, 10));
    EXPECT_FALSE(framed.window->isMaximized());
    EXPECT_FALSE(framed.frame->ShowsRestoreImage());

    FramedWindow dialog(SkinFrame::Kind::Dialog, 400, 300);
    dialog.Show();
    // A dialog has no maximise, so the same double-click leaves it as it was.
    QTest::mouseDClick(dialog.window.get(), Qt::LeftButton, {}, QPoint(150, 10));
    EXPECT_FALSE(dialog.window->isMaximized());
}

TEST(SkinFrameWidget, CloseAndMinimiseButtons)
{
    FramedWindow closing(SkinFrame::Kind::Dialog, 400, 300);
    closing.Show();
    // The dialog's close button hides the window.
    QTest::mouseClick(closing.window.get(), Qt::LeftButton, {}, closing.Middle(closing.frame->CloseRect()));
    EXPECT_FALSE(closing.window->isVisible());

    // The main window's minimise button hides it, after telling its owner.
    FramedWindow main(SkinFrame::Kind::MainWindow, 400, 300);
    QSignalSpy minimized(main.frame, &SkinFrame::minimizeRequested);
    main.Show();
    QTest::mouseClick(main.window.get(), Qt::LeftButton, {}, main.Middle(main.frame->MinimizeRect()));
    EXPECT_FALSE(main.window->isVisible());
    // Hidden rather than minimised, and the signal fires exactly once.
    EXPECT_FALSE(main.window->isMinimized());
    EXPECT_EQ(minimized.count(), 1);

    // Minimised by other means than the button (the window manager, a
    // shortcut): the main window goes to the tray all the same; a dialog
    // stays minimised.
    FramedWindow other(SkinFrame::Kind::MainWindow, 400, 300);
    QSignalSpy otherMinimized(other.frame, &SkinFrame::minimizeRequested);
    other.Show();
    other.window->showMinimized();
    // Waits with a timeout, because the reaction to showMinimized arrives through events rather
    // than at once.
    QTRY_VERIFY(!other.window->isVisible());
    EXPECT_FALSE(other.window->isMinimized());
    EXPECT_EQ(otherMinimized.count(), 1);
    FramedWindow minimizedDialog(SkinFrame::Kind::Dialog, 400, 300);
    minimizedDialog.Show();
    minimizedDialog.window->showMinimized();
    // Runs pending events so the check below sees the dialog after its frame has had a chance to
    // react.
    QCoreApplication::processEvents();
    EXPECT_TRUE(minimizedDialog.window->isMinimized());

    // After a move the rectangles follow the window.
    FramedWindow moved(SkinFrame::Kind::MainWindow, 400, 300);
    moved.Show();
    moved.window->move(250, 180);
    // MaxRestoreRect is in global coordinates: after the move it equals window point (360, 4)
    // mapped to the screen, 18 x 18.
    EXPECT_EQ(moved.frame->MaxRestoreRect(), QRect(moved.window->mapToGlobal(QPoint(360, 4)), QSize(18, 18)));
    // (365, 10) lies in the 360–377 slot, in window coordinates.
    QTest::mouseClick(moved.window.get(), Qt::LeftButton, {}, QPoint(365, 10));
    EXPECT_TRUE(moved.window->isMaximized());
}

TEST(SkinFrameWidget, DialogCaptionButtonSlotsAreCaptionAndMoveTheWindow)
{
    FramedWindow dialog(SkinFrame::Kind::Dialog, 400, 300);
    dialog.Show();
    // A dialog's maximise and minimise slots are null rectangles.
    EXPECT_TRUE(dialog.frame->MaxRestoreRect().isNull());
    EXPECT_TRUE(dialog.frame->MinimizeRect().isNull());
    const QPoint start = dialog.window->pos();
    // Where a main window has its maximise button: a press there drags.
    QTest::mousePress(dialog.window.get(), Qt::LeftButton, {}, QPoint(365, 10));
    QTest::mouseMove(dialog.window.get(), QPoint(395, 25));
    // Dragging from (365, 10) to (395, 25) should move the dialog by exactly that difference, (30,
    // 15).
    QTest::mouseRelease(dialog.window.get(), Qt::LeftButton, {}, QPoint(395, 25));
    EXPECT_FALSE(dialog.window->isMaximized());
    EXPECT_TRUE(dialog.window->isVisible());
    EXPECT_EQ(dialog.window->pos(), start + QPoint(30, 15));
}

TEST(SkinFrameWidget, BordersResizeOnlyTheMainWindowAndNotWhenMaximised)
{
    FramedWindow main(SkinFrame::Kind::MainWindow, 400, 300);
    main.Show();
    // A 20-pixel drag on the right border widens the main window from 400 to 420.
    QTest::mousePress(main.window.get(), Qt::LeftButton, {}, QPoint(398, 150));
    QTest::mouseMove(main.window.get(), QPoint(418, 150));
    QTest::mouseRelease(main.window.get(), Qt::LeftButton, {}, QPoint(418, 150));
    EXPECT_EQ(main.window->size(), QSize(420, 300));

    const QPoint topLeft = main.window->pos();
    // Dragging the top-left corner by (10, 5) moves that corner and keeps the far sides fixed: 420
    // − 10 = 410 by 300 − 5 = 295.
    QTest::mousePress(main.window.get(), Qt::LeftButton, {}, QPoint(1, 1));
    QTest::mouseMove(main.window.get(), QPoint(11, 6));
    QTest::mouseRelease(main.window.get(), Qt::LeftButton, {}, QPoint(11, 6));
    EXPECT_EQ(main.window->geometry(), QRect(topLeft + QPoint(10, 5), QSize(410, 295)));

    FramedWindow dialog(SkinFrame::Kind::Dialog, 400, 300);
    dialog.Show();
    // The same right-border drag leaves the dialog at 400 x 300.
    QTest::mousePress(dialog.window.get(), Qt::LeftButton, {}, QPoint(398, 150));
    QTest::mouseMove(dialog.window.get(), QPoint(418, 150));
    QTest::mouseRelease(dialog.window.get(), Qt::LeftButton, {}, QPoint(418, 150));
    EXPECT_EQ(dialog.window->size(), QSize(400, 300));

    // Maximised, a drag on the caption does nothing.
    main.window->showMaximized();
    const QRect maximised = main.window->geometry();
    QTest::mousePress(main.window.get(), Qt::LeftButton, {}, QPoint(150, 10));
    QTest::mouseMove(main.window.get(), QPoint(180, 40));
    QTest::mouseRelease(main.window.get(), Qt::LeftButton, {}, QPoint(180, 40));
    // The maximised geometry is unchanged by the caption drag.
    EXPECT_EQ(main.window->geometry(), maximised);
}

TEST(SkinFrameWidget, SizingArrowsOverSizingBordersSkinCursorElsewhere)
{
    struct Case {
        SkinFrame::Kind kind;
        QPoint at;
        Qt::CursorShape shape;
    };
    for (const Case& c : {Case{SkinFrame::Kind::MainWindow, {398, 150}, Qt::SizeHorCursor},
                          Case{SkinFrame::Kind::MainWindow, {200, 298}, Qt::SizeVerCursor},
                          Case{SkinFrame::Kind::MainWindow, {1, 1}, Qt::SizeFDiagCursor},
                          Case{SkinFrame::Kind::MainWindow, {398, 299}, Qt::SizeFDiagCursor},
                          Case{SkinFrame::Kind::MainWindow, {1, 298}, Qt::SizeBDiagCursor},
                          Case{SkinFrame::Kind::MainWindow, {150, 10}, Qt::CrossCursor},
                          Case{SkinFrame::Kind::MainWindow, {380, 10}, Qt::CrossCursor},
                          Case{SkinFrame::Kind::MainWindow, {200, 150}, Qt::CrossCursor},
                          Case{SkinFrame::Kind::Dialog, {398, 150}, Qt::CrossCursor},
                          Case{SkinFrame::Kind::Dialog, {200, 1}, Qt::CrossCursor}}) {
        FramedWindow framed(c.kind, 400, 300);
        framed.Show();
        // Starts from the client area, so the move to c.at is a real change of position and gets
        // delivered.
        QTest::mouseMove(framed.window.get(), QPoint(200, 150));
        QTest::mouseMove(framed.window.get(), c.at);
        // Arrows appear only over the main window's sizing borders and corners; the caption,
        // buttons, client and every dialog border keep the cross skin cursor.
        EXPECT_EQ(framed.window->cursor().shape(), c.shape) << c.at.x() << "," << c.at.y();
    }
}

} // namespace
