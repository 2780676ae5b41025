#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

// One-line tips for the child controls of an owner window, by control id. The
// tooltip watches each control's own events, so nothing has to relay them.
class CControlToolTip : public QObject {
    Q_OBJECT

public:
    explicit CControlToolTip(QWidget* owner);

    // Adds (or replaces) the tip of the owner's child with that id; an id with
    // no control does nothing.
    void AddControlTip(int controlId, const QString& text);
    // Removes the tip of that control; an id with no tip does nothing.
    void RemoveControlTip(int controlId);

    // The tip text of a control, empty when it has none.
    QString TipText(int controlId) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Tool {
        QPointer<QWidget> control;
        QString text;
    };

    QWidget* m_pOwner;
    QHash<int, Tool> m_tools;
};
