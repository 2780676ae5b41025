#pragma once

// Where a popup menu opens: at the point, unless it would cross the right or
// bottom edge of the screen's work area; then it opens to the left of the
// point or above it, and it is kept inside the work area in any case. A tray
// icon sits in a corner, and a menu opened at it must not leave the screen.
struct PopupArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct PopupPoint {
    int x = 0;
    int y = 0;
};

PopupPoint PlacePopup(PopupPoint point, int width, int height, const PopupArea& workArea);
