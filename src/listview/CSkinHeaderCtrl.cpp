/*
 * Sets up the list header with clickable sections that cannot be moved. A CursorKeeper watches
 * both the header and its viewport, and SetSkinCursor updates the cursor it keeps.
 */
#include "listview/CSkinHeaderCtrl.h"

#include "listview/CursorKeeper.h"

CSkinHeaderCtrl::CSkinHeaderCtrl(QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), m_pCursorKeeper(new CursorKeeper(this))
{
    setSectionsClickable(true);
    setSectionsMovable(false);
    setStretchLastSection(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_pCursorKeeper->Watch(this);
    m_pCursorKeeper->Watch(viewport());
}

void CSkinHeaderCtrl::SetSkinCursor(const QCursor& cursor)
{
    m_hCursor = cursor;
    m_pCursorKeeper->SetCursor(cursor);
}
