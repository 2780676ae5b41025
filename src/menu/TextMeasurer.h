#pragma once

#include <string_view>

// The width in pixels of a text in the menu font. The drawn menus measure
// through it; the widget side answers with the real font, tests with a fixed
// one.
class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    virtual int TextWidth(std::u16string_view text) const = 0;
};
