#pragma once

#include <QCursor>
#include <QIcon>
#include <QList>
#include <QTreeWidget>

// The category tree: a tree with expand buttons and connecting lines that
// shows the skin cursor over itself, like the rest of the window.
class CSkinTreeCtrl : public QTreeWidget {
    Q_OBJECT

public:
    explicit CSkinTreeCtrl(QWidget* parent = nullptr);

    void SetSkinCursor(const QCursor& cursor);

    // The nine items: the root, the two protection types and their three
    // kinds, each kind's item data its category (0 elsewhere); nothing
    // expanded and the root selected. `images` are the tree's 16-pixel tiles.
    void InsertCategoryItems(const QList<QIcon>& images);
    // The item data of the selected item: its category, or 0.
    int SelectedCategory() const;

    QCursor m_hCursor{Qt::ArrowCursor};
};
