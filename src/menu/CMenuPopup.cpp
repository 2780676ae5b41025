/*
 * Shows an owner-drawn menu as a frameless Qt popup. Track syncs the menu, lays out one rectangle
 * per item, fits the popup into the screen's available area and shows it. Painting asks the menu
 * to draw each item from its flags and selection. Mouse and keys move the selection, open a child
 * popup for a submenu item or activate a command. Activation climbs to the root popup, which emits
 * the command, closes and hands the command to its sink on a later event loop turn.
 */
#include "menu/CMenuPopup.h"

#include "menu/DrawListPainter.h"
#include "menu/MenuFlags.h"
#include "menu/OwnerDrawMenu.h"
#include "menu/PopupPlacement.h"
#include "platform/DesktopLook.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <algorithm>

CMenuPopup::CMenuPopup(OwnerDrawMenu& menu, CommandSink sink, QWidget* owner, CMenuPopup* parentPopup)
    : QWidget(parentPopup != nullptr ? static_cast<QWidget*>(parentPopup) : owner, Qt::Popup | Qt::FramelessWindowHint),
      m_menu(menu), m_sink(std::move(sink)), m_pOwner(owner), m_pParentPopup(parentPopup)
{
    // With this attribute close() also deletes the popup, which is why CloseSubPopup drops its
    // pointer right after closing the child.
    setAttribute(Qt::WA_DeleteOnClose);
    setMouseTracking(true);
    setFont(m_measurer.Font());
}

void CMenuPopup::Track(QPoint screenPoint)
{
    // The menu is synced and measured before placement, since PlacePopup needs the final width and
    // height.
    m_menu.SyncWithMenu();
    LayoutItems();
    const QScreen* display = QGuiApplication::screenAt(screenPoint);
    const QRect area = display != nullptr ? display->availableGeometry() : QRect();
    // With no screen at the point, the popup appears at the point unmoved.
    if (area.isValid()) {
        const PopupPoint placed = PlacePopup({screenPoint.x(), screenPoint.y()}, width(), height(),
                                             {area.x(), area.y(), area.width(), area.height()});
        screenPoint = QPoint(placed.x, placed.y);
    }
    move(screenPoint);
    show();
    setFocus();
}

void CMenuPopup::LayoutItems()
{
    m_rects.clear();
    int width = 0;
    // Items stack downward from the top border; afterwards every rect gets the widest item's
    // width. For items 20, 8 and 20 high, the popup is 48 plus twice the border high.
    int y = kPopupBorder;
    for (const auto& record : m_menu.Items()) {
        const ItemSize size = m_menu.MeasureItem(record.get());
        m_rects.emplace_back(kPopupBorder, y, 0, size.height);
        width = std::max(width, size.width);
        y += size.height;
    }
    for (QRect& rect : m_rects) {
        rect.setWidth(width);
    }
    setFixedSize(width + 2 * kPopupBorder, y + kPopupBorder);
}

QRect CMenuPopup::ItemRect(int position) const
{
    if (position < 0 || position >= ItemCount()) {
        return {};
    }
    return m_rects[static_cast<std::size_t>(position)];
}

int CMenuPopup::ItemAt(QPoint point) const
{
    for (int position = 0; position < ItemCount(); ++position) {
        if (ItemRect(position).contains(point)) {
            return position;
        }
    }
    return -1;
}

bool CMenuPopup::IsPaletteBased() const
{
    const QScreen* display = screen();
    return display != nullptr && IsPaletteBasedDepth(display->depth());
}

unsigned CMenuPopup::ItemState(int position) const
{
    const std::uint32_t flags = m_menu.Menu()->State(position);
    unsigned state = 0;
    // Maps the menu's MF_ flags to the ODS_ state the draw code reads; the selected row also gets
    // ODS_SELECTED.
    state |= (flags & MF_GRAYED) != 0 ? ODS_GRAYED : 0;
    state |= (flags & MF_DISABLED) != 0 ? ODS_DISABLED : 0;
    state |= (flags & MF_CHECKED) != 0 ? ODS_CHECKED : 0;
    state |= position == m_nSelected ? ODS_SELECTED : 0;
    return state;
}

void CMenuPopup::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const bool palette = IsPaletteBased();
    // The background colour depends on whether the screen's depth is palette based.
    painter.fillRect(rect(), QColor::fromRgb(static_cast<QRgb>(PopupBackground(palette))));
    painter.setPen(QColor(128, 128, 128));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    for (int position = 0; position < ItemCount(); ++position) {
        const QRect r = ItemRect(position);
        const MenuEntry* entry = m_menu.Menu()->At(position);
        DrawItemRequest request;
        request.rect = {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
        request.state = ItemState(position);
        request.item = entry != nullptr ? entry->data : nullptr;
        request.paletteBased = palette;
        PaintDrawList(painter, m_menu.DrawItem(request), request.rect, font());
    }
}

bool CMenuPopup::IsSelectable(int position) const
{
    const MenuEntry* entry = m_menu.Menu()->At(position);
    return entry != nullptr && (entry->flags & MF_SEPARATOR) == 0;
}

void CMenuPopup::Select(int position)
{
    // Reselecting the same item causes no repaint.
    if (position == m_nSelected) {
        return;
    }
    m_nSelected = position;
    update();
}

void CMenuPopup::MoveSelection(int step)
{
    const int count = ItemCount();
    int position = m_nSelected;
    for (int tries = 0; tries < count; ++tries) {
        // With nothing selected, Down starts at 0 and Up at the last item; otherwise the position
        // wraps, so with 5 items step -1 from 0 goes to 4. Separators are skipped, and when no
        // item is selectable the selection stays as it is.
        position = position < 0 ? (step > 0 ? 0 : count - 1) : (position + step + count) % count;
        if (IsSelectable(position)) {
            Select(position);
            return;
        }
    }
}

void CMenuPopup::OpenSubPopup(int position)
{
    OwnerDrawMenu* sub = m_menu.GetSubMenu(position);
    // When the hovered item's submenu is already open, nothing happens, so the child is not
    // rebuilt on every mouse move.
    if (sub == nullptr || (m_pSubPopup && &m_pSubPopup->Menu() == sub)) {
        return;
    }
    CloseSubPopup();
    // The child gets no sink of its own; CloseChain always uses the root's sink.
    m_pSubPopup = new CMenuPopup(*sub, {}, m_pOwner, this);
    const QRect r = ItemRect(position);
    // The child opens at this popup's right edge, level with the item, shifted by the border so
    // its first item lines up; Track may still move it to fit the screen.
    m_pSubPopup->Track(mapToGlobal(QPoint(width() - kPopupBorder, r.top() - kPopupBorder)));
}

void CMenuPopup::CloseSubPopup()
{
    if (m_pSubPopup) {
        m_pSubPopup->close();
        m_pSubPopup = nullptr;
    }
}

void CMenuPopup::Activate(int position)
{
    const MenuEntry* entry = m_menu.Menu()->At(position);
    // Positions with no entry, separators, and greyed or disabled items do nothing.
    if (entry == nullptr || !IsSelectable(position) || (entry->flags & (MF_GRAYED | MF_DISABLED)) != 0) {
        return;
    }
    Select(position);
    if ((entry->flags & MF_POPUP) != 0) {
        OpenSubPopup(position);
        if (m_pSubPopup) {
            // Opening a submenu this way also selects its first selectable item, as the Right key
            // does.
            m_pSubPopup->MoveSelection(1);
        }
        return;
    }
    CloseChain(static_cast<int>(entry->id));
}

void CMenuPopup::CloseChain(int command)
{
    CMenuPopup* root = this;
    while (root->m_pParentPopup) {
        root = root->m_pParentPopup;
    }
    // The command arrives like a posted message, once the popups are gone,
    // so a dialog it opens does not run inside this popup's event.
    CommandSink sink = root->m_sink;
    // Sink and owner are copied before close, which with WA_DeleteOnClose schedules the root
    // popup's deletion.
    QWidget* context = root->m_pOwner ? root->m_pOwner.data() : nullptr;
    emit root->commandChosen(command);
    root->close();
    if (sink && context != nullptr) {
        // The timer is tied to the owner, so it is dropped if the owner is gone by then; without a
        // sink or owner, only the signal carries the command.
        QTimer::singleShot(0, context, [sink, command] { sink(command); });
    }
}

void CMenuPopup::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (!rect().contains(point) && m_pParentPopup) {
        // Over the parent popup: it follows the pointer (and may close this one).
        const QPoint inParent = m_pParentPopup->mapFromGlobal(event->globalPosition().toPoint());
        if (m_pParentPopup->rect().contains(inParent)) {
            const int position = m_pParentPopup->ItemAt(inParent);
            // Only moving onto a different item reopens the parent's submenu, which closes this
            // popup.
            if (position >= 0 && position != m_pParentPopup->Selected()) {
                m_pParentPopup->Select(position);
                m_pParentPopup->CloseSubPopup();
                m_pParentPopup->OpenSubPopup(position);
            }
        }
        return;
    }
    const int position = ItemAt(point);
    // Separators and empty space keep the current selection.
    if (position < 0 || !IsSelectable(position)) {
        return;
    }
    Select(position);
    const MenuEntry* entry = m_menu.Menu()->At(position);
    if ((entry->flags & MF_POPUP) != 0) {
        OpenSubPopup(position);
    } else {
        // Moving onto a plain command closes any open submenu.
        CloseSubPopup();
    }
}

void CMenuPopup::mouseReleaseEvent(QMouseEvent* event)
{
    const int position = ItemAt(event->position().toPoint());
    if (position >= 0) {
        Activate(position);
    }
}

void CMenuPopup::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Up:
        MoveSelection(-1);
        return;
    case Qt::Key_Down:
        MoveSelection(1);
        return;
    case Qt::Key_Right:
        if (m_nSelected >= 0) {
            OpenSubPopup(m_nSelected);
            if (m_pSubPopup) {
                m_pSubPopup->MoveSelection(1);
            }
        }
        return;
    case Qt::Key_Left:
    // Both keys close only this popup, so in a child they return to the parent menu.
    case Qt::Key_Escape:
        close();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Activate(m_nSelected);
        return;
    default:
        break;
    }
    const QString text = event->text();
    if (text.size() == 1) {
        const std::uint32_t answer = m_menu.FindKeyboardShortcut(text.at(0).unicode(), MF_POPUP, &m_menu);
        // A nonzero answer carries the item's position in its low 16 bits; 0 means no item has
        // that key.
        if (answer != 0) {
            Activate(static_cast<int>(answer & 0xFFFF));
        }
    }
}
