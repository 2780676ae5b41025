/*
 * Places the toolbar buttons left to right and splits the area below them between the category
 * tree and the item list.
 */
#include "app/MainLayout.h"

namespace {

constexpr int kButtonY = 10;
constexpr int kFirstButtonX = 20;
constexpr int kAfterMainMenu = 30;
constexpr int kButtonGap = 10;
constexpr int kPauseAllIndex = 5;

} // namespace

MainLayout ComputeMainLayout(int clientWidth, int clientHeight,
                             const std::array<ButtonSize, kToolbarButtonCount>& buttons)
{
    MainLayout layout;
    const int w = clientWidth;
    const int h = clientHeight;

    layout.buttons[0] = PixelRect{kFirstButtonX, kButtonY, buttons[0].width, buttons[0].height};
    // The add button's place counts from the main-menu button's width alone.
    layout.buttons[1] = PixelRect{buttons[0].width + kAfterMainMenu, kButtonY, buttons[1].width, buttons[1].height};
    // Worked: widths 80 and 60 put button 1 at x = 110 and button 2 at 110 + 60 + 10 = 180.
    for (int index = 2; index < kToolbarButtonCount; ++index) {
        const PixelRect& previous = layout.buttons[static_cast<std::size_t>(index - 1)];
        const ButtonSize& size = buttons[static_cast<std::size_t>(index)];
        layout.buttons[static_cast<std::size_t>(index)] =
            PixelRect{previous.x + previous.width + kButtonGap, kButtonY, size.width, size.height};
    }

    // The pause-all button's height sets where both views start: a height of 24 gives top = 44.
    const int top = buttons[kPauseAllIndex].height + 20;
    layout.tree = PixelRect{20, top, w / 4, h - top - 10};
    // With w = 801 and h = 600, the tree is 200 wide, and the list starts at x = 230 and is 2403 /
    // 4 - 50 = 550 wide; both are 546 high.
    layout.list = PixelRect{w / 4 + 30, top, (3 * w) / 4 - 50, h - top - 10};
    return layout;
}
