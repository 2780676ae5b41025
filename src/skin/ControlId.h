#pragma once

class QWidget;

// Control ids of child widgets, the numbers the dialog templates give their
// controls (1003 for the main-menu button, 1 for OK, ...). Kept on the widget
// itself, so that any child can be found by its id.
void SetControlId(QWidget* control, int controlId);
// The control's id, or 0 when it has none.
int ControlIdOf(const QWidget* control);
// The first descendant of `owner` with that id, or nullptr.
QWidget* FindControl(const QWidget* owner, int controlId);
