/*
 * Measures text in the menu font that Qt reports for the QMenu class, so item widths match the
 * font the popups paint with.
 */
#include "menu/MenuFontMeasurer.h"

#include <QApplication>
#include <QFontMetrics>

QFont MenuFont()
{
    return QApplication::font("QMenu");
}

MenuFontMeasurer::MenuFontMeasurer() : m_font(MenuFont()) {}

int MenuFontMeasurer::TextWidth(std::u16string_view text) const
{
    // The view is converted by its length, so no terminating zero is needed.
    const QString string = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
    return QFontMetrics(m_font).horizontalAdvance(string);
}
