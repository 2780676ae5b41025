/*
 * Turns a DrawList into real painting on a QPainter. PaintOps walks the ops in order and maps each
 * kind to one QPainter call, with each rectangle shifted by (dx, dy). PaintDrawList either paints
 * straight onto the target or, for a list marked offscreen, paints into an image of the item's
 * size and copies that image in one step.
 */
#include "menu/DrawListPainter.h"

#include <QImage>
#include <QPainter>

namespace {

QColor ColorOf(std::uint32_t rgb)
{
    // Only the low 24 bits are used, so any bits above 0xFFFFFF are dropped before the colour is
    // built.
    return QColor::fromRgb(static_cast<QRgb>(rgb & 0xFFFFFF));
}

QRect RectOf(const MenuRect& r, int dx, int dy)
{
    return QRect(r.left + dx, r.top + dy, r.Width(), r.Height());
}

void PaintOps(QPainter& painter, const DrawList& list, int dx, int dy, const QFont& font)
{
    painter.setFont(font);
    for (const DrawOp& op : list.ops) {
        const QRect rect = RectOf(op.rect, dx, dy);
        switch (op.kind) {
        case DrawOp::Kind::Fill:
            painter.fillRect(rect, ColorOf(op.colour));
            break;
        case DrawOp::Kind::Ellipse:
            // The save and restore keep the empty pen and the ellipse brush from leaking into
            // later fills and texts of the same list.
            painter.save();
            painter.setPen(Qt::NoPen);
            painter.setBrush(ColorOf(op.colour));
            painter.drawEllipse(rect);
            painter.restore();
            break;
        case DrawOp::Kind::Text: {
            const int align = op.align == TextAlign::Left ? Qt::AlignLeft : Qt::AlignRight;
            painter.setPen(ColorOf(op.colour));
            // TextShowMnemonic draws "&X" as an underlined X. The label and the shortcut share one
            // rectangle and differ only in alignment.
            painter.drawText(rect, align | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic,
                             QString::fromStdU16String(op.text));
            break;
        }
        }
    }
}

} // namespace

void PaintDrawList(QPainter& painter, const DrawList& list, const MenuRect& itemRect, const QFont& font)
{
    // A list that is not offscreen, or an empty item rectangle for which no image could be built,
    // is painted directly with no shift.
    if (!list.offscreen || itemRect.Width() <= 0 || itemRect.Height() <= 0) {
        PaintOps(painter, list, 0, 0, font);
        return;
    }
    QImage image(itemRect.Width(), itemRect.Height(), QImage::Format_RGB32);
    // The image starts out white, so anything the ops leave uncovered shows white after the copy.
    image.fill(Qt::white);
    {
        QPainter offscreen(&image);
        // The shift moves the item's top-left corner to (0, 0). For example, with an item at left
        // 10 and top 20, a fill at (10,20)-(50,40) lands at (0,0)-(40,20) in the image.
        PaintOps(offscreen, list, -itemRect.left, -itemRect.top, font);
    }
    // The inner painter is destroyed before this line, which ends its painting on the image before
    // the image is copied.
    painter.drawImage(QPoint(itemRect.left, itemRect.top), image);
}
