#pragma once

#include <cstdint>

// The system colours the owner-drawn menus are painted with, as 0xRRGGBB.
// Fixed values of a classic desktop, like the metrics, so that the menus look
// the same on every machine whatever the Qt style in use.
enum class SysColor {
    COLOR_MENU,
    COLOR_MENUTEXT,
    COLOR_WINDOW,
    COLOR_HIGHLIGHT,
    COLOR_HIGHLIGHTTEXT,
    COLOR_BTNFACE,
    COLOR_BTNSHADOW,
    COLOR_BTNHIGHLIGHT,
    COLOR_GRAYTEXT,
};

std::uint32_t GetSysColor(SysColor colour);
