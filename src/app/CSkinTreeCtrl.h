#pragma once

#include <QCursor>
#include <QTreeWidget>

// The category tree: a tree with expand buttons and connecting lines that
// shows the skin cursor over itself, like the rest of the window.
class CSkinTreeCtrl : public QTreeWidget {
    Q_OBJECT

public:
    explicit CSkinTreeCtrl(QWidget* parent = nullptr);

    void SetSkinCursor(const QCursor& cursor);

    QCursor m_hCursor{Qt::ArrowCursor};
};
