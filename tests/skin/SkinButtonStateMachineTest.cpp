/*
 * Checks the pointer state machine behind a skinned button. The button has a tracking mode (Idle
 * or Held) and a visible state (Normal, Hover or Pressed). Each event returns a ButtonReaction
 * that says whether to redraw, which state to draw, and whether to capture or release the pointer.
 * Every scenario gives the expected mode, state, draw flag and capture action after each event.
 * Clicks are counted by asking IsClick before OnLButtonUp, in the order the widget uses.
 */
#include "skin/SkinButtonStateMachine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// In and Out say whether the pointer is over the button.
enum class Pointer { MoveIn, MoveOut, DownIn, DownOut, UpIn, UpOut };

struct Step {
    Pointer event;
    TrackMode mode;      // after the event
    ButtonState state;   // after the event
    bool drawn;          // the event drew `state`
    CaptureAction capture;
};

struct Scenario {
    const char* name;
    std::vector<Step> steps;
    int clicks;
};

// Feeds one event as the widget does: a release that is a click is counted
// before the release is handed over, and the button must then still be Held
// and Pressed.
ButtonReaction FeedRelease(SkinButtonStateMachine& button, bool inside, int& clicks)
{
    // IsClick must be asked before OnLButtonUp, because the release returns the button to Idle.
    if (button.IsClick(inside)) {
        EXPECT_EQ(button.Mode(), TrackMode::Held);
        EXPECT_EQ(button.State(), ButtonState::Pressed);
        ++clicks;
    }
    return button.OnLButtonUp(inside);
}

// Maps each test event to the matching machine call. Releases go through FeedRelease so that
// clicks get counted.
ButtonReaction Feed(SkinButtonStateMachine& button, Pointer event, int& clicks)
{
    switch (event) {
    case Pointer::MoveIn:
        return button.OnMouseMove(true);
    case Pointer::MoveOut:
        return button.OnMouseMove(false);
    case Pointer::DownIn:
        return button.OnLButtonDown(true);
    case Pointer::DownOut:
        return button.OnLButtonDown(false);
    case Pointer::UpIn:
        return FeedRelease(button, true, clicks);
    case Pointer::UpOut:
        return FeedRelease(button, false, clicks);
    }
    // Reached only for a value outside the enum, and gives a default reaction.
    return {};
}

constexpr auto Idle = TrackMode::Idle;
constexpr auto Held = TrackMode::Held;
constexpr auto Normal = ButtonState::Normal;
constexpr auto Hover = ButtonState::Hover;
constexpr auto Pressed = ButtonState::Pressed;
constexpr auto Capture = CaptureAction::Capture;
constexpr auto Release = CaptureAction::Release;
// None, written Keep here, means the pointer is neither captured nor released.
constexpr auto Keep = CaptureAction::None;

TEST(SkinButtonStateMachine, PointerSequencesFollowTheTransitionTable)
{
    // A second MoveIn while hovering does not redraw, yet each MoveOut redraws Normal. Dragging
    // off while Held draws Normal but keeps the capture, so the later release still arrives. A
    // press outside neither draws nor holds, so the next release inside is not a click, and
    // neither is a release while Idle.
    const Scenario scenarios[] = {
        {"hover in and out",
         {{Pointer::MoveIn, Idle, Hover, true, Capture},
          {Pointer::MoveIn, Idle, Hover, false, Capture},
          {Pointer::MoveOut, Idle, Normal, true, Release},
          {Pointer::MoveOut, Idle, Normal, true, Release}},
         0},
        {"press and release inside",
         {{Pointer::MoveIn, Idle, Hover, true, Capture},
          {Pointer::DownIn, Held, Pressed, true, Capture},
          {Pointer::MoveIn, Held, Pressed, false, Capture},
          {Pointer::UpIn, Idle, Hover, true, Capture}},
         1},
        {"press, drag off, release outside",
         {{Pointer::DownIn, Held, Pressed, true, Capture},
          {Pointer::MoveOut, Held, Normal, true, Keep},
          {Pointer::UpOut, Idle, Normal, true, Release}},
         0},
        {"press, drag off and back, release inside",
         {{Pointer::DownIn, Held, Pressed, true, Capture},
          {Pointer::MoveOut, Held, Normal, true, Keep},
          {Pointer::MoveIn, Held, Pressed, true, Capture},
          {Pointer::MoveOut, Held, Normal, true, Keep},
          {Pointer::MoveIn, Held, Pressed, true, Capture},
          {Pointer::UpIn, Idle, Hover, true, Capture}},
         1},
        {"press outside, release inside",
         {{Pointer::DownOut, Idle, Normal, false, Release},
          {Pointer::MoveIn, Idle, Hover, true, Capture},
          {Pointer::UpIn, Idle, Hover, true, Capture}},
         0},
        {"two clicks",
         {{Pointer::DownIn, Held, Pressed, true, Capture},
          {Pointer::UpIn, Idle, Hover, true, Capture},
          {Pointer::DownIn, Held, Pressed, true, Capture},
          {Pointer::UpIn, Idle, Hover, true, Capture},
          {Pointer::UpIn, Idle, Hover, true, Capture}},
         2},
    };
    for (const Scenario& scenario : scenarios) {
        SkinButtonStateMachine button;
        int clicks = 0;
        for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
            const Step& step = scenario.steps[i];
            const ButtonReaction reaction = Feed(button, step.event, clicks);
            const std::string where = std::string(scenario.name) + ", step " + std::to_string(i);
            EXPECT_EQ(button.Mode(), step.mode) << where;
            EXPECT_EQ(button.State(), step.state) << where;
            EXPECT_EQ(reaction.draw, step.drawn) << where;
            // The drawn state is compared only when the reaction asks for a redraw.
            if (reaction.draw) {
                EXPECT_EQ(reaction.state, step.state) << where;
            }
            EXPECT_EQ(reaction.capture, step.capture) << where;
        }
        EXPECT_EQ(clicks, scenario.clicks) << scenario.name;
    }
}

// Reset from Held returns the button to Idle and Normal, so a release inside right after it is not
// a click.
TEST(SkinButtonStateMachine, NewImagesReturnToIdleNormal)
{
    SkinButtonStateMachine button;
    button.OnLButtonDown(true);
    button.Reset();
    EXPECT_EQ(button.Mode(), TrackMode::Idle);
    EXPECT_EQ(button.State(), ButtonState::Normal);
    EXPECT_FALSE(button.IsClick(true));
}

} // namespace
