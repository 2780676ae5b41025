#pragma once

// The pointer tracking of a three-image bitmap button, without any window:
// the widget feeds it pointer events (inside or outside its client rectangle)
// and carries out what each answer asks for: draw a state, capture or release
// the pointer, and report a click.

enum class ButtonState { Normal = 1, Hover = 2, Pressed = 3 };

// Held: the left button went down on this button and is not yet released.
enum class TrackMode { Held = 5, Idle = 6 };

enum class CaptureAction { None, Capture, Release };

struct ButtonReaction {
    bool draw = false;       // draw `state` now
    ButtonState state = ButtonState::Normal;
    CaptureAction capture = CaptureAction::None;

    bool operator==(const ButtonReaction&) const = default;
};

class SkinButtonStateMachine {
public:
    ButtonState State() const { return m_state; }
    TrackMode Mode() const { return m_mode; }

    // New images: Idle and Normal, nothing drawn.
    void Reset();

    ButtonReaction OnMouseMove(bool inside);
    ButtonReaction OnLButtonDown(bool inside);
    // A release is a click when it comes inside while Held. The caller asks
    // this first and sends the click while the button is still Held and
    // Pressed, and only then hands the release to OnLButtonUp, which turns the
    // button Idle and Hover (inside) or Idle and Normal (outside).
    bool IsClick(bool inside) const { return inside && m_mode == TrackMode::Held; }
    ButtonReaction OnLButtonUp(bool inside);

private:
    ButtonState m_state = ButtonState::Normal;
    TrackMode m_mode = TrackMode::Idle;
};
