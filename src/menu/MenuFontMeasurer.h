#pragma once

#include "menu/TextMeasurer.h"

#include <QFont>

// Text widths in the desktop's menu font, the font the drawn menus paint with.
class MenuFontMeasurer final : public TextMeasurer {
public:
    MenuFontMeasurer();
    explicit MenuFontMeasurer(const QFont& font) : m_font(font) {}

    int TextWidth(std::u16string_view text) const override;
    const QFont& Font() const { return m_font; }

private:
    QFont m_font;
};

// The desktop's menu font.
QFont MenuFont();
