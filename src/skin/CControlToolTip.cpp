/*
 * Shows a tip for chosen child controls by installing itself as an event filter on each one and
 * answering its ToolTip events from m_tools, which is keyed by control id. Each control is held
 * through a QPointer, so an entry whose control was destroyed holds null instead of a dangling
 * pointer.
 */
#include "skin/CControlToolTip.h"

#include "skin/ControlId.h"

#include <QHelpEvent>
#include <QToolTip>
#include <QWidget>

CControlToolTip::CControlToolTip(QWidget* owner) : QObject(owner), m_pOwner(owner) {}

void CControlToolTip::AddControlTip(int controlId, const QString& text)
{
    QWidget* control = FindControl(m_pOwner, controlId);
    if (control == nullptr) {
        return;
    }
    // Clears any earlier entry for the id, its filter and a visible tip, before the new one is
    // added.
    RemoveControlTip(controlId);
    m_tools.insert(controlId, Tool{control, text});
    control->installEventFilter(this);
}

void CControlToolTip::RemoveControlTip(int controlId)
{
    const auto found = m_tools.find(controlId);
    if (found == m_tools.end()) {
        return;
    }
    QWidget* control = found->control;
    m_tools.erase(found);
    // A destroyed control has nothing to detach.
    if (control != nullptr) {
        control->removeEventFilter(this);
        if (QToolTip::isVisible()) {
            QToolTip::hideText();
        }
    }
}

QString CControlToolTip::TipText(int controlId) const
{
    const auto found = m_tools.constFind(controlId);
    return found == m_tools.constEnd() ? QString() : found->text;
}

bool CControlToolTip::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ToolTip) {
        return false;
    }
    for (const Tool& tool : std::as_const(m_tools)) {
        if (tool.control == watched) {
            const auto* help = static_cast<QHelpEvent*>(event);
            QToolTip::showText(help->globalPos(), tool.text, tool.control);
            // Consuming the event keeps the control's own tooltip handling from running.
            return true;
        }
    }
    return false;
}
