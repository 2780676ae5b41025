#pragma once

#include <QCursor>
#include <QObject>

class QWidget;

// Keeps one cursor on the widgets it watches: whatever sets or unsets their
// cursor (a header's resize cursor over a section edge, for one), the cursor
// last handed to the keeper comes back at once.
class CursorKeeper : public QObject {
    Q_OBJECT

public:
    explicit CursorKeeper(QObject* parent = nullptr);

    void Watch(QWidget* widget);
    void SetCursor(const QCursor& cursor);
    const QCursor& Cursor() const { return m_hCursor; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Apply(QWidget* widget);

    QCursor m_hCursor{Qt::ArrowCursor};
    QList<QWidget*> m_widgets;
    bool m_bApplying = false;
};
