/*
 * Looks up fixed menu colours, as 0xRRGGBB values, in a constant table by linear search.
 */
#include "platform/SystemColors.h"

namespace {

struct ColorEntry {
    SysColor colour;
    std::uint32_t rgb;
};

// The one table of colour values.
constexpr ColorEntry kColors[] = {
    {SysColor::COLOR_MENU, 0xD4D0C8},       {SysColor::COLOR_MENUTEXT, 0x000000},
    {SysColor::COLOR_WINDOW, 0xFFFFFF},     {SysColor::COLOR_HIGHLIGHT, 0x0A246A},
    {SysColor::COLOR_HIGHLIGHTTEXT, 0xFFFFFF}, {SysColor::COLOR_BTNFACE, 0xD4D0C8},
    {SysColor::COLOR_BTNSHADOW, 0x808080},  {SysColor::COLOR_BTNHIGHLIGHT, 0xFFFFFF},
    {SysColor::COLOR_GRAYTEXT, 0x808080},
};

} // namespace

std::uint32_t GetSysColor(SysColor colour)
{
    for (const ColorEntry& entry : kColors) {
        if (entry.colour == colour) {
            return entry.rgb;
        }
    }
    // A colour absent from the table returns 0, which is black; if a colour were listed twice, the
    // first entry would win.
    return 0;
}
