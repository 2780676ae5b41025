/*
 * Keeps one chosen cursor on every watched widget by catching each CursorChange and setting the
 * cursor back. Widgets are dropped from the list when they are destroyed, so SetCursor touches
 * only live ones.
 */
#include "listview/CursorKeeper.h"

#include <QEvent>
#include <QWidget>

CursorKeeper::CursorKeeper(QObject* parent) : QObject(parent) {}

void CursorKeeper::Watch(QWidget* widget)
{
    m_widgets.append(widget);
    widget->installEventFilter(this);
    connect(widget, &QObject::destroyed, this, [this, widget] { m_widgets.removeAll(widget); });
    Apply(widget);
}

void CursorKeeper::SetCursor(const QCursor& cursor)
{
    m_hCursor = cursor;
    for (QWidget* widget : m_widgets)
        Apply(widget);
}

bool CursorKeeper::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::CursorChange && !m_bApplying && watched->isWidgetType())
        Apply(static_cast<QWidget*>(watched));
    return QObject::eventFilter(watched, event);
}

void CursorKeeper::Apply(QWidget* widget)
{
    // The flag stops the CursorChange raised by this setCursor from calling Apply again.
    m_bApplying = true;
    widget->setCursor(m_hCursor);
    m_bApplying = false;
}
