/*
 * Stores a control's id as a dynamic property on the widget. Reading back a widget that was never
 * tagged gives an invalid property, whose toInt is 0.
 */
#include "skin/ControlId.h"

#include <QVariant>
#include <QWidget>

namespace {

constexpr const char* kControlIdProperty = "ostrelControlId";

} // namespace

void SetControlId(QWidget* control, int controlId)
{
    if (control != nullptr) {
        control->setProperty(kControlIdProperty, controlId);
    }
}

int ControlIdOf(const QWidget* control)
{
    return control != nullptr ? control->property(kControlIdProperty).toInt() : 0;
}

QWidget* FindControl(const QWidget* owner, int controlId)
{
    // Id 0 is also what every untagged widget reads, so it is never searched for.
    if (owner == nullptr || controlId == 0) {
        return nullptr;
    }
    // findChildren searches all descendants, not just direct children.
    const QList<QWidget*> children = owner->findChildren<QWidget*>();
    for (QWidget* child : children) {
        if (ControlIdOf(child) == controlId) {
            return child;
        }
    }
    return nullptr;
}
