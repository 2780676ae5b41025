/*
 * Holds the drawn state and whether the left button is held, and answers each pointer event with
 * what to draw and what to do with pointer capture. The widget carries out each answer, so this
 * class never touches a window.
 */
#include "skin/SkinButtonStateMachine.h"

void SkinButtonStateMachine::Reset()
{
    m_state = ButtonState::Normal;
    m_mode = TrackMode::Idle;
}

ButtonReaction SkinButtonStateMachine::OnMouseMove(bool inside)
{
    ButtonReaction reaction;
    if (inside) {
        // Idle shows Hover, Held shows Pressed; either way the pointer is kept
        // so that leaving is seen too.
        const ButtonState wanted = m_mode == TrackMode::Idle ? ButtonState::Hover : ButtonState::Pressed;
        // Moves inside redraw only when the state changes, so repeated moves over the button draw
        // nothing.
        if (m_state != wanted) {
            m_state = wanted;
            reaction.draw = true;
        }
        reaction.capture = CaptureAction::Capture;
    } else {
        // Moving outside always asks for a redraw, even when the button already shows Normal.
        m_state = ButtonState::Normal;
        reaction.draw = true;
        // While held the capture stays, so the release is still seen.
        reaction.capture = m_mode == TrackMode::Idle ? CaptureAction::Release : CaptureAction::None;
    }
    reaction.state = m_state;
    return reaction;
}

ButtonReaction SkinButtonStateMachine::OnLButtonDown(bool inside)
{
    ButtonReaction reaction;
    if (inside) {
        m_mode = TrackMode::Held;
        m_state = ButtonState::Pressed;
        reaction.draw = true;
        reaction.capture = CaptureAction::Capture;
    } else {
        // A press outside leaves state and mode unchanged and draws nothing.
        reaction.capture = CaptureAction::Release;
    }
    reaction.state = m_state;
    return reaction;
}

ButtonReaction SkinButtonStateMachine::OnLButtonUp(bool inside)
{
    ButtonReaction reaction;
    if (inside) {
        m_mode = TrackMode::Idle;
        m_state = ButtonState::Hover;
        // After an inside release the pointer stays captured, so the later leave still brings the
        // button back to Normal.
        reaction.capture = CaptureAction::Capture;
    } else {
        m_mode = TrackMode::Idle;
        m_state = ButtonState::Normal;
        reaction.capture = CaptureAction::Release;
    }
    reaction.draw = true;
    reaction.state = m_state;
    return reaction;
}
