#pragma once

#include "menu/MenuFontMeasurer.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class OwnerDrawMenu;

// One open popup of a drawn menu: a popup window that lays out and paints the
// items of its OwnerDrawMenu with the menu's own measurements and drawing,
// follows the pointer and the keys, opens its submenus beside it, and hands
// the chosen command to its sink once every popup of the chain has closed.
class CMenuPopup : public QWidget {
    Q_OBJECT

public:
    using CommandSink = std::function<void(int command)>;

    CMenuPopup(OwnerDrawMenu& menu, CommandSink sink, QWidget* owner, CMenuPopup* parentPopup = nullptr);

    // Opens with its top-left corner at a screen point: the records follow
    // the menu first, then every item is measured.
    void Track(QPoint screenPoint);

    OwnerDrawMenu& Menu() const { return m_menu; }
    int ItemCount() const { return static_cast<int>(m_rects.size()); }
    // An item's rectangle in this window, empty for an unknown position.
    QRect ItemRect(int position) const;
    int ItemAt(QPoint point) const;
    int Selected() const { return m_nSelected; }
    CMenuPopup* SubPopup() const { return m_pSubPopup; }

    // Runs the item at a position: a command closes the chain and reaches the
    // sink; a popup entry opens its submenu; a separator or a grayed item
    // does nothing.
    void Activate(int position);

signals:
    void commandChosen(int command);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void LayoutItems();
    void Select(int position);
    void MoveSelection(int step);
    bool IsSelectable(int position) const;
    void OpenSubPopup(int position);
    void CloseSubPopup();
    void CloseChain(int command);
    bool IsPaletteBased() const;
    unsigned ItemState(int position) const;

    OwnerDrawMenu& m_menu;
    CommandSink m_sink;
    QPointer<QWidget> m_pOwner;
    QPointer<CMenuPopup> m_pParentPopup;
    QPointer<CMenuPopup> m_pSubPopup;
    MenuFontMeasurer m_measurer;
    std::vector<QRect> m_rects;
    int m_nSelected = -1;
};

// The frame around a popup's items, in pixels.
inline constexpr int kPopupBorder = 3;
