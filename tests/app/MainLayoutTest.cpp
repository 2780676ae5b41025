/*
 * Checks ComputeMainLayout with plain numbers: the tree and list rectangles follow the client size
 * and the pause-all button's height through truncating integer division, and each toolbar button
 * keeps its own size with 10-pixel gaps.
 */
#include "app/MainLayout.h"

#include <gtest/gtest.h>

namespace {

TEST(MainLayout, PlacesTreeAndListBelowTheToolbar)
{
    struct Case {
        const char* what;
        int width;
        int height;
        int pauseAllHeight;
        PixelRect tree;
        PixelRect list;
    };
    // The top is the pause-all height + 20 (20 gives 40, 32 gives 52). The tree is w / 4 wide (603
    // / 4 = 150), the list 3w / 4 - 50 (3 * 603 / 4 = 452 gives 402, 3 * 602 / 4 = 451 gives 401),
    // and both are h - top - 10 high (401 - 52 - 10 = 339).
    const Case cases[] = {
        {"600 x 400, pause all 20 high", 600, 400, 20, {20, 40, 150, 350}, {180, 40, 400, 350}},
        {"divisions truncate", 603, 401, 32, {20, 52, 150, 339}, {180, 52, 402, 339}},
        {"3w/4 is (3w) div 4", 602, 300, 20, {20, 40, 150, 250}, {180, 40, 401, 250}},
    };
    for (const Case& c : cases) {
        std::array<ButtonSize, kToolbarButtonCount> sizes{};
        sizes.fill(ButtonSize{32, 32});
        // Index 5 is the pause-all button, the only size that moves the tree and list.
        sizes[5] = ButtonSize{32, c.pauseAllHeight};
        const MainLayout layout = ComputeMainLayout(c.width, c.height, sizes);
        EXPECT_EQ(layout.tree, c.tree) << c.what;
        EXPECT_EQ(layout.list, c.list) << c.what;
    }
}

TEST(MainLayout, ButtonsKeepTheirOwnSizesWithTenPixelGaps)
{
    const std::array<ButtonSize, kToolbarButtonCount> sizes{
        {{40, 30}, {32, 32}, {25, 20}, {50, 32}, {32, 12}, {33, 20}, {18, 18}}};
    const MainLayout layout = ComputeMainLayout(800, 600, sizes);
    // Each x is the previous x + previous width + 10: 20 + 40 + 10 = 70, then 70 + 32 + 10 = 112;
    // differing heights move nothing sideways, and every top is 10.
    const PixelRect expected[] = {{20, 10, 40, 30},  {70, 10, 32, 32},  {112, 10, 25, 20}, {147, 10, 50, 32},
                                  {207, 10, 32, 12}, {249, 10, 33, 20}, {292, 10, 18, 18}};
    for (std::size_t index = 0; index < std::size(expected); ++index) {
        EXPECT_EQ(layout.buttons[index], expected[index]) << index;
    }
    // The add button counts from the main-menu button's width alone, so a
    // main-menu button 10 wide puts it at 40.
    std::array<ButtonSize, kToolbarButtonCount> narrow = sizes;
    narrow[0] = ButtonSize{10, 10};
    EXPECT_EQ(ComputeMainLayout(800, 600, narrow).buttons[1].x, 40);
}

} // namespace
