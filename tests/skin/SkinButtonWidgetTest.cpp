/*
 * Exercises CSkinButton and CControlToolTip as real widgets under gtest, driving them with QTest
 * mouse, key and help events. ButtonWindow builds a shown window in which the palette background
 * and the button's three one-colour images all differ, so one grabbed pixel tells which image is
 * on screen. Its QSignalSpy counts clicked emissions. Do turns each Act into one QTest event at a
 * fixed point inside or outside the button, and the scenario table replays sequences of them on a
 * fresh window each time. The tooltip test sends QHelpEvent directly and reads back
 * QToolTip::text.
 */
#include "skin/CControlToolTip.h"
#include "skin/CSkinButton.h"
#include "skin/ControlId.h"

#include <QHelpEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Every pixel holds the same value, so any sampled point identifies which image was painted.
QImage Solid(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Four distinct opaque values, one per button image plus the parent background. Pixels read from
// an RGB32 grab carry full alpha, so comparisons against these constants are exact.
constexpr QRgb kNormal = 0xFFC00000;
constexpr QRgb kHover = 0xFF00C000;
constexpr QRgb kPressed = 0xFF0000C0;
constexpr QRgb kParent = 0xFF808080;

// A shown window holding one button at (20, 20) with 30 x 20 images.
struct ButtonWindow {
    // Declared before button and clicks so the window exists when they are initialised. The button
    // is parented to it and is deleted with it, so the raw pointer below owns nothing.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    // Control id 1008 is read back through ControlIdOf, and the tooltip test attaches a tip to
    // this id.
    CSkinButton* button = new CSkinButton(window.get(), 1008);
    // Connected at construction, before any handler a test adds, so Qt calls the spy first and it
    // records a click even when a later handler deletes the button.
    QSignalSpy clicks{button, &CSkinButton::clicked};

    ButtonWindow()
    {
        QPalette palette = window->palette();
        palette.setColor(QPalette::Window, QColor::fromRgb(kParent));
        window->setPalette(palette);
        // Auto-fill makes the window paint its palette colour, so the area around the button holds
        // kParent.
        window->setAutoFillBackground(true);
        window->resize(200, 100);
        // 30 x 20 images placed at (20, 20) cover window pixels 20–49 by 20–39, which is where
        // Do's inside and outside points are measured from.
        button->SetImages(Solid(30, 20, kNormal), Solid(30, 20, kHover), Solid(30, 20, kPressed));
        button->move(20, 20);
        window->show();
        // Every scenario waits here for the window to be exposed before it sends any input.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Start with the pointer over the parent: a move to where the pointer
        // already is would not be delivered.
        QTest::mouseMove(window.get(), QPoint(190, 5));
    }

    // Pixel (5, 5) lies inside every image size these tests use, including the 24 x 16 set swapped
    // in later.
    QRgb Shown() const { return button->grab().toImage().pixel(5, 5); }
};

enum class Act { MoveIn, MoveOut, Press, ReleaseIn, ReleaseOut, LeaveToParent };

// Points are in button coordinates, except LeaveToParent, which targets the window itself.
void Do(ButtonWindow& w, Act act)
{
    const QPoint inside(10, 10);
    // (100, 60) in the button is (120, 80) in the window: inside the 200 x 100 window and well
    // clear of the 30 x 20 button.
    const QPoint outside(100, 60); // in button coordinates: over the parent
    switch (act) {
    case Act::MoveIn:
        QTest::mouseMove(w.button, inside);
        break;
    case Act::MoveOut:
        QTest::mouseMove(w.button, outside);
        break;
    case Act::Press:
        QTest::mousePress(w.button, Qt::LeftButton, {}, inside);
        break;
    case Act::ReleaseIn:
        QTest::mouseRelease(w.button, Qt::LeftButton, {}, inside);
        break;
    case Act::ReleaseOut:
        QTest::mouseRelease(w.button, Qt::LeftButton, {}, outside);
        break;
    case Act::LeaveToParent:
        // Unlike MoveOut, this move is addressed to the window at (150, 80), off the button, so it
        // models the pointer simply going over to the parent.
        QTest::mouseMove(w.window.get(), QPoint(150, 80));
        break;
    }
}

TEST(CSkinButtonWidget, MouseSequencesDrawTheRightImageAndClickOnce)
{
    struct Scenario {
        const char* name;
        std::vector<Act> acts;
        ButtonState state;
        QRgb shown;
        int clicks;
    };
    // Each row lists the acts, then the expected state, sampled pixel and click count. A click
    // needs both press and release inside the button: "released outside" ends Normal with 0
    // clicks. "dragged off and back" crosses the edge four times with the button held and still
    // ends Hover with exactly 1 click.
    const Scenario scenarios[] = {
        {"hover", {Act::MoveIn}, ButtonState::Hover, kHover, 0},
        {"hover and leave", {Act::MoveIn, Act::LeaveToParent}, ButtonState::Normal, kNormal, 0},
        {"held", {Act::MoveIn, Act::Press}, ButtonState::Pressed, kPressed, 0},
        {"held and dragged off", {Act::MoveIn, Act::Press, Act::MoveOut}, ButtonState::Normal, kNormal, 0},
        {"click", {Act::MoveIn, Act::Press, Act::ReleaseIn}, ButtonState::Hover, kHover, 1},
        {"released outside", {Act::MoveIn, Act::Press, Act::MoveOut, Act::ReleaseOut}, ButtonState::Normal, kNormal,
         0},
        {"dragged off and back",
         {Act::MoveIn, Act::Press, Act::MoveOut, Act::MoveIn, Act::MoveOut, Act::MoveIn, Act::ReleaseIn},
         ButtonState::Hover, kHover, 1},
    };
    // A new ButtonWindow per row, so state and spy count never carry over between scenarios.
    for (const Scenario& s : scenarios) {
        ButtonWindow w;
        for (Act act : s.acts) {
            Do(w, act);
        }
        EXPECT_EQ(w.button->State(), s.state) << s.name;
        EXPECT_EQ(w.Shown(), s.shown) << s.name;
        EXPECT_EQ(w.clicks.count(), s.clicks) << s.name;
        // Whatever happened, the next press and release inside is one click.
        Do(w, Act::MoveIn);
        Do(w, Act::Press);
        Do(w, Act::ReleaseIn);
        // After any row the button must still take a fresh click, so the count rises by exactly
        // one over the row's own expectation.
        EXPECT_EQ(w.clicks.count(), s.clicks + 1) << s.name;
    }
}

// The handler runs during the release, so it sees the button before it leaves the pressed state.
TEST(CSkinButtonWidget, ClickIsHandledWhilePressedAndNewImagesShowAtOnce)
{
    ButtonWindow w;
    ButtonState during = ButtonState::Normal;
    QRgb shownDuring = 0;
    // Captures by reference and records the values at emission time, while the release is still
    // being handled.
    QObject::connect(w.button, &CSkinButton::clicked, [&] {
        during = w.button->State();
        shownDuring = w.Shown();
        // The pause-all swap: a new image set, of another size, while the
        // pointer is still on the button.
        w.button->SetImages(Solid(24, 16, 0xFF111111), Solid(24, 16, 0xFF222222), Solid(24, 16, 0xFF333333));
    });
    Do(w, Act::MoveIn);
    Do(w, Act::Press);
    Do(w, Act::ReleaseIn);
    // Pressed, not Hover: clicked is emitted before the release changes the state.
    EXPECT_EQ(during, ButtonState::Pressed);
    EXPECT_EQ(shownDuring, kPressed);
    EXPECT_EQ(w.button->State(), ButtonState::Hover);
    // 0xFF222222 is the hover image of the new set. The swapped images are drawn at once, and the
    // button is back in Hover rather than left Pressed.
    EXPECT_EQ(w.Shown(), 0xFF222222u);
    // The widget takes the size of the new 24 x 16 images.
    EXPECT_EQ(w.button->size(), QSize(24, 16));
}

// The handler deletes the button while the button is still handling its own release.
TEST(CSkinButtonWidget, AButtonDestroyedByItsClickIsLeftAlone)
{
    ButtonWindow w;
    // QPointer becomes null when the button is destroyed, so deletion can be checked without
    // touching a dangling pointer.
    QPointer<CSkinButton> button = w.button;
    QObject::connect(w.button, &CSkinButton::clicked, [&] { delete button.data(); });
    Do(w, Act::MoveIn);
    Do(w, Act::Press);
    Do(w, Act::ReleaseIn);
    EXPECT_TRUE(button.isNull());
    // The spy was connected first, so it counts the one emission that happened before the handler
    // deleted the button.
    EXPECT_EQ(w.clicks.count(), 1);
}

TEST(CSkinButtonWidget, LoadImagesTakesTheNormalImageSize)
{
    // The directory and the files written into it are removed when dir goes out of scope.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(Solid(32, 28, kNormal).save(dir.filePath("add.bmp")));
    ASSERT_TRUE(Solid(32, 28, kHover).save(dir.filePath("add1.bmp")));

    ButtonWindow w;
    // The pressed path is the normal file again, so the pressed and normal images look the same.
    w.button->LoadImages(dir.filePath("add.bmp"), dir.filePath("add1.bmp"), dir.filePath("add.bmp"));
    EXPECT_EQ(w.button->Width(), 32);
    // Width and Height come from the 32 x 28 normal image, and the widget is resized to match.
    EXPECT_EQ(w.button->Height(), 28);
    EXPECT_EQ(w.button->size(), QSize(32, 28));
    EXPECT_EQ(w.button->State(), ButtonState::Normal);
    EXPECT_EQ(w.button->Mode(), TrackMode::Idle);
    Do(w, Act::MoveIn);
    EXPECT_EQ(w.Shown(), kHover);
    Do(w, Act::Press);
    EXPECT_EQ(w.Shown(), kNormal); // the pressed image is the normal file

    // A missing normal file leaves no image and no size.
    w.button->LoadImages(dir.filePath("missing.bmp"), dir.filePath("add1.bmp"), dir.filePath("missing.bmp"));
    // The hover file still exists, yet width and height drop to 0: the size follows only the
    // normal image.
    EXPECT_EQ(w.button->Width(), 0);
    EXPECT_EQ(w.button->Height(), 0);
}

TEST(CSkinButtonWidget, SpaceClicksAFocusedButtonOnceAndTheSkinCursorIsSet)
{
    ButtonWindow w;
    w.button->SetSkinCursor(QCursor(Qt::CrossCursor));
    EXPECT_EQ(w.button->cursor().shape(), Qt::CrossCursor);
    EXPECT_EQ(ControlIdOf(w.button), 1008);
    // The window is activated and the button given focus so the key event reaches it. A key click
    // is a press plus a release and is expected to count as one click.
    w.window->activateWindow();
    w.button->setFocus();
    QTest::keyClick(w.button, Qt::Key_Space);
    EXPECT_EQ(w.clicks.count(), 1);
}

TEST(CControlToolTip, TipsAreAddedReplacedAndRemovedByControlId)
{
    ButtonWindow w;
    // A second button with id 1003, owned by the window. It has only a normal image, with null
    // hover and pressed images.
    auto* other = new CSkinButton(w.window.get(), 1003);
    other->SetImages(Solid(30, 20, kNormal), QImage(), QImage());
    other->move(60, 20);
    CControlToolTip tips(w.window.get());

    // Sends a ToolTip help event synchronously and returns whether it was accepted. The later
    // checks expect acceptance exactly for controls that have a tip.
    const auto help = [](QWidget* control) {
        QHelpEvent event(QEvent::ToolTip, QPoint(5, 5), control->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(control, &event);
        return event.isAccepted();
    };

    tips.AddControlTip(1003, "Main Menu");
    tips.AddControlTip(1008, "Pause all protected items");
    // No control has id 4242, and TipText for it stays empty.
    tips.AddControlTip(4242, "nobody");
    EXPECT_EQ(tips.TipText(1003), "Main Menu");
    EXPECT_EQ(tips.TipText(4242), "");
    EXPECT_TRUE(help(other));
    EXPECT_EQ(QToolTip::text(), "Main Menu");

    // The swap after a successful pause all.
    tips.RemoveControlTip(1008);
    // A tip is replaced by removing it and adding it again under the same id.
    tips.AddControlTip(1008, "Resume all paused items");
    EXPECT_TRUE(help(w.button));
    EXPECT_EQ(QToolTip::text(), "Resume all paused items");

    tips.RemoveControlTip(1003);
    // A second removal of 1003 and a removal of 4242, which was never stored, are expected to
    // change nothing.
    tips.RemoveControlTip(1003);
    tips.RemoveControlTip(4242);
    EXPECT_EQ(tips.TipText(1003), "");
    // With its tip removed, the help event for 1003 is no longer accepted, while 1008 keeps its
    // replacement text.
    EXPECT_FALSE(help(other));
    EXPECT_EQ(tips.TipText(1008), "Resume all paused items");
}

} // namespace
