#include "app/CSkinTreeCtrl.h"

#include <QHeaderView>

CSkinTreeCtrl::CSkinTreeCtrl(QWidget* parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setColumnCount(1);
}

void CSkinTreeCtrl::SetSkinCursor(const QCursor& cursor)
{
    m_hCursor = cursor;
    setCursor(cursor);
    viewport()->setCursor(cursor);
}
