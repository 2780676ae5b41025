#include "menu/PopupPlacement.h"

#include <algorithm>

namespace {

// One axis: after the point when it fits, else before it, and never outside
// [low, high - size] (the start wins when the popup is larger than the area).
int PlaceOnAxis(int point, int size, int low, int high)
{
    int start = point + size <= high ? point : point - size;
    start = std::min(start, high - size);
    return std::max(start, low);
}

} // namespace

PopupPoint PlacePopup(PopupPoint point, int width, int height, const PopupArea& workArea)
{
    return {PlaceOnAxis(point.x, width, workArea.x, workArea.x + workArea.width),
            PlaceOnAxis(point.y, height, workArea.y, workArea.y + workArea.height)};
}
