#pragma once

#include "res/DialogTemplates.h"

#include <array>

// The places of the main window's controls in its client area: the seven
// toolbar buttons in one row at y = 10, each at the size of its normal image,
// 1003 at x = 20, 1004 30 pixels after 1003's width and every later one 10
// pixels after the right edge of the one before; below them the category tree
// on the left quarter and the item list on the rest. Divisions truncate.

// Toolbar order: 1003 (main menu), 1004 (add), 1005 (delete), 1006 (resume),
// 1007 (pause), 1008 (pause all), 1009 (about).
inline constexpr int kToolbarButtonCount = 7;

struct ButtonSize {
    int width = 0;
    int height = 0;
};

struct MainLayout {
    std::array<PixelRect, kToolbarButtonCount> buttons;
    PixelRect tree;
    PixelRect list;

    bool operator==(const MainLayout&) const = default;
};

MainLayout ComputeMainLayout(int clientWidth, int clientHeight,
                             const std::array<ButtonSize, kToolbarButtonCount>& buttons);
