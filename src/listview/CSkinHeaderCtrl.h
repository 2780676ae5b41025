#pragma once

#include <QCursor>
#include <QHeaderView>

class CursorKeeper;

// The header of the item list: clickable sections that keep the program's
// cursor, resize edges included. Section clicks reach the list's
// OnColumnClick through sectionClicked.
class CSkinHeaderCtrl : public QHeaderView {
    Q_OBJECT

public:
    explicit CSkinHeaderCtrl(QWidget* parent = nullptr);

    void SetSkinCursor(const QCursor& cursor);
    const QCursor& SkinCursor() const { return m_hCursor; }

private:
    QCursor m_hCursor{Qt::ArrowCursor};
    CursorKeeper* m_pCursorKeeper;
};
