/*
 * Checks the widget-free geometry behind the skinned window frame: the system metric table,
 * dialog-unit conversion, how TileRun splits a border length into two caps and 10-pixel tiles, and
 * SkinFrameGeometry itself. SkinFrameGeometry is built from FrameMetrics (4-pixel borders,
 * 18-pixel caption buttons) and then given the sizes of the frame images. From these it yields the
 * SkinCopy lists that paint the title bar, caption buttons and borders, plus caption-button
 * rectangles, hit tests and the caption and client rectangles. SetImageSizes and SetShowRestore
 * change what later calls return, so each test sets them before asking for copies. OfImage filters
 * a copy list down to one source image.
 */
#include "platform/Metrics.h"
#include "skin/SkinFrameGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Frame width 4, frame height 4 and caption button size 18, the same values the system table is
// expected to report.
constexpr FrameMetrics kMetrics{4, 4, 18};
constexpr SkinSize kButton{18, 18};

FrameImageSizes FullSet()
{
    // An 80 x 18 title image, four 18 x 18 buttons, and 80 x 4 and 4 x 80 border images.
    return FrameImageSizes{{80, 18}, kButton, kButton, kButton, kButton, {80, 4}, {4, 80}};
}

SkinFrameGeometry GeometryWith(const FrameImageSizes& sizes)
{
    SkinFrameGeometry geometry(kMetrics);
    geometry.SetImageSizes(sizes);
    return geometry;
}

std::vector<SkinCopy> OfImage(const std::vector<SkinCopy>& copies, FrameImage image)
{
    std::vector<SkinCopy> result;
    // copy_if keeps the copies in order, so callers can check both the count and the sequence.
    std::copy_if(copies.begin(), copies.end(), std::back_inserter(result),
                 [image](const SkinCopy& c) { return c.image == image; });
    return result;
}

TEST(SystemMetrics, FrameMetricsComeFromTheTable)
{
    EXPECT_EQ(GetSystemMetrics(SystemMetric::SM_CXFRAME), 4);
    EXPECT_EQ(GetSystemMetrics(SystemMetric::SM_CYFRAME), 4);
    EXPECT_EQ(GetSystemMetrics(SystemMetric::SM_CYSIZE), 18);
    EXPECT_EQ(GetSystemMetrics(SystemMetric::SM_CYMENU), 19);
    // System() gathers the frame width, frame height and caption-button size from the same table:
    // 4, 4 and 18.
    const FrameMetrics system = FrameMetrics::System();
    EXPECT_EQ(system.cx, 4);
    EXPECT_EQ(system.cy, 4);
    EXPECT_EQ(system.s, 18);
}

TEST(SystemMetrics, DialogUnitsConvertWithFixedBaseUnits)
{
    struct Case {
        int units;
        DialogBaseUnits base;
        int pixelsX;
        int pixelsY;
    };
    // Covers both base-unit sets, a large value, a negative value and zero. The sans-serif set
    // converts x and y differently (17 units gives 26 and 28 pixels), so each axis is checked on
    // its own.
    for (const Case& c : {Case{10, kSystemFontUnits, 20, 20}, Case{17, kSystemFontUnits, 34, 34},
                          Case{17, kSansSerifFontUnits, 26, 28}, Case{420, kSansSerifFontUnits, 630, 683},
                          Case{316, kSansSerifFontUnits, 474, 514}, Case{-3, kSansSerifFontUnits, -5, -5},
                          Case{0, kSansSerifFontUnits, 0, 0}}) {
        EXPECT_EQ(DialogUnitsToPixelsX(c.units, c.base), c.pixelsX) << c.units;
        EXPECT_EQ(DialogUnitsToPixelsY(c.units, c.base), c.pixelsY) << c.units;
    }
}

TEST(TileRun, CapsMiddleAndEndFollowTheRemainder)
{
    struct Case {
        int length;
        int cap;
        int middle;
        int end;
        int tiles;
    };
    // Worked rows: 392 splits into two 31-pixel caps and a 330 middle (62 + 330 = 392), filled by
    // 33 tiles. 393 keeps cap 31 but leaves a 331 middle that needs 34 tiles, and its end is 340
    // because the odd remainder adds 9. Lengths of 60 and below leave nothing to tile, so end and
    // count are 0 even when middle goes negative.
    for (const Case& c : {Case{392, 31, 330, 330, 33}, Case{393, 31, 331, 340, 34}, Case{390, 30, 330, 330, 33},
                          Case{399, 34, 331, 340, 34}, Case{61, 30, 1, 10, 1}, Case{60, 30, 0, 0, 0},
                          Case{50, 30, -10, 0, 0}, Case{-3, 29, -61, 0, 0}}) {
        const TileRun run = TileRun::For(c.length);
        EXPECT_EQ(run.cap, c.cap) << c.length;
        EXPECT_EQ(run.middle, c.middle) << c.length;
        EXPECT_EQ(run.end, c.end) << c.length;
        EXPECT_EQ(run.TileCount(), c.tiles) << c.length;
    }
}

TEST(TileRun, TilesAreContiguousAndTheFarCapEndsAtLengthOrNinePast)
{
    const SkinFrameGeometry geometry = GeometryWith(FullSet());
    for (int length = 60; length < 260; ++length) {
        const TileRun run = TileRun::For(length);
        // The parity of the last digit decides the overshoot: 393 ends in 3, which is odd, so 9;
        // 394 gives 0.
        const int overshoot = (length % 10) % 2 == 0 ? 0 : 9;
        // Over lengths 60–259, end is middle plus the overshoot, so two caps plus end reach
        // exactly length, or length + 9.
        EXPECT_EQ(run.end, run.middle + overshoot) << length;
        EXPECT_EQ(2 * run.cap + run.end, length + overshoot) << length;
        // The top border of a window `length` wide: left cap, tiles edge to
        // edge from x = E, right cap right after the last tile.
        const std::vector<SkinCopy> copies = geometry.HorizontalBorderCopies(length, 100);
        // Top border first, then the bottom, in equal halves, so half the list is one border's
        // count with its caps.
        const std::size_t perBorder = copies.size() / 2;
        // One copy per tile plus the two caps.
        ASSERT_EQ(perBorder, static_cast<std::size_t>(run.TileCount()) + 2) << length;
        EXPECT_EQ(copies[0].destX, 0);
        EXPECT_EQ(copies[0].source.width, run.cap);
        for (std::size_t k = 1; k + 1 < perBorder; ++k) {
            // Tile k (counting from 1) starts at cap + 10·(k − 1), so tiles touch with no gap or
            // overlap. For 393, tile 34 starts at 31 + 330 = 361.
            ASSERT_EQ(copies[k].destX, run.cap + 10 * static_cast<int>(k - 1)) << length;
        }
        // The far cap starts right at cap + end, e.g. 31 + 340 = 371 for 393, so its 31 pixels run
        // to 402, nine past the edge.
        EXPECT_EQ(copies[perBorder - 1].destX, run.cap + run.end) << length;
    }
}

// Where the last pieces of each run land for an even and an odd window.
TEST(SkinFrameGeometry, RunsEndAtTheEdgeForEvenRemaindersAndNinePastForOdd)
{
    struct Case {
        int width;
        int height;
        SkinCopy titleLastTile;
        SkinCopy titleRightCap;
        SkinCopy bottomRightCap;
        SkinCopy rightBottomCap;
    };
    // The title length T is W − 8, between the two 4-pixel borders, while the borders use the full
    // W and H. For W = 400 the title's 33 tiles start at x = 31: the last sits at 31 + 32·10 =
    // 351, and the right cap at 31 + 330 = 361, taken from source column 80 − 31 = 49. For H = 307
    // the right border's cap is 33, so its source starts at 47 and it lands at 33 + 250 = 283.
    const Case cases[] = {
        // T = 392, W = 400, H = 300: every remainder even.
        {400, 300, {FrameImage::TitleBar, {31, 0, 10, 18}, 351, 4},
         {FrameImage::TitleBar, {49, 0, 31, 18}, 361, 4},
         {FrameImage::HorizontalBorder, {50, 0, 30, 4}, 370, 296},
         {FrameImage::VerticalBorder, {0, 50, 4, 30}, 396, 270}},
        // T = 393, W = 401, H = 307: every remainder odd.
        {401, 307, {FrameImage::TitleBar, {31, 0, 10, 18}, 361, 4},
         {FrameImage::TitleBar, {49, 0, 31, 18}, 371, 4},
         {FrameImage::HorizontalBorder, {50, 0, 30, 4}, 380, 303},
         {FrameImage::VerticalBorder, {0, 47, 4, 33}, 397, 283}},
    };
    const SkinFrameGeometry geometry = GeometryWith(FullSet());
    for (const Case& c : cases) {
        const std::vector<SkinCopy> title = geometry.TitleBarCopies(c.width);
        ASSERT_GE(title.size(), 3u);
        // The left cap is the image's first 31 columns, drawn just inside the top-left border
        // corner at (4, 4).
        EXPECT_EQ(title.front(), (SkinCopy{FrameImage::TitleBar, {0, 0, 31, 18}, 4, 4})) << c.width;
        // The first tile is the 10 columns from x = 31 of the title image, drawn at x = 31.
        EXPECT_EQ(title[1], (SkinCopy{FrameImage::TitleBar, {31, 0, 10, 18}, 31, 4})) << c.width;
        EXPECT_EQ(title[title.size() - 2], c.titleLastTile) << c.width;
        EXPECT_EQ(title.back(), c.titleRightCap) << c.width;

        const std::vector<SkinCopy> horizontal = geometry.HorizontalBorderCopies(c.width, c.height);
        // Top and bottom runs have the same length, so they hold equal numbers of copies; the same
        // holds for left and right.
        ASSERT_EQ(horizontal.size() % 2, 0u);
        const std::size_t perBorder = horizontal.size() / 2;
        EXPECT_EQ(horizontal.front().destY, 0);
        // The top border's far cap shares its x with the bottom one's; only the row, 300 − 4 = 296
        // or 307 − 4 = 303, differs.
        EXPECT_EQ(horizontal[perBorder - 1].destX, c.bottomRightCap.destX) << "top border, " << c.width;
        EXPECT_EQ(horizontal.back(), c.bottomRightCap) << c.width;

        const std::vector<SkinCopy> vertical = geometry.VerticalBorderCopies(c.width, c.height);
        ASSERT_EQ(vertical.size() % 2, 0u);
        // The left border's top cap starts at the window corner (0, 0); its height is the cap
        // length, read back from the copy itself.
        EXPECT_EQ(vertical.front(), (SkinCopy{FrameImage::VerticalBorder, {0, 0, 4, vertical.front().source.height}, 0, 0}));
        // Likewise, the left border's bottom cap has the same y as the right border's.
        EXPECT_EQ(vertical[vertical.size() / 2 - 1].destY, c.rightBottomCap.destY) << "left border, " << c.height;
        EXPECT_EQ(vertical.back(), c.rightBottomCap) << c.height;
    }
}

TEST(SkinFrameGeometry, FramePaintDrawsTitleButtonsThenBordersAndSkipsAbsentImages)
{
    SkinFrameGeometry geometry = GeometryWith(FullSet());
    const std::vector<SkinCopy> copies = geometry.FrameCopies(400, 300);
    std::vector<FrameImage> order;
    // Runs of copies from one image collapse into a single entry, so order records the sequence of
    // image groups painted.
    for (const SkinCopy& c : copies) {
        if (order.empty() || order.back() != c.image) {
            order.push_back(c.image);
        }
    }
    // Title first, then the buttons from right to left (close at 378, maximise at 360, minimise at
    // 342), then the top and bottom borders, and the left and right borders last.
    EXPECT_EQ(order, (std::vector<FrameImage>{FrameImage::TitleBar, FrameImage::Close, FrameImage::Maximize,
                                              FrameImage::Minimize, FrameImage::HorizontalBorder,
                                              FrameImage::VerticalBorder}));

    // In the restore state the restore image takes the maximise slot: exactly one restore copy and
    // no maximise copy.
    geometry.SetShowRestore(true);
    EXPECT_EQ(OfImage(geometry.FrameCopies(400, 300), FrameImage::Maximize).size(), 0u);
    EXPECT_EQ(OfImage(geometry.FrameCopies(400, 300), FrameImage::Restore).size(), 1u);

    FrameImageSizes bare = FullSet();
    // An empty SkinSize marks an absent image; its copies disappear while the remaining images are
    // still painted.
    bare.titleBar = {};
    bare.verticalBorder = {};
    geometry.SetImageSizes(bare);
    const std::vector<SkinCopy> partial = geometry.FrameCopies(400, 300);
    EXPECT_TRUE(OfImage(partial, FrameImage::TitleBar).empty());
    EXPECT_TRUE(OfImage(partial, FrameImage::VerticalBorder).empty());
    EXPECT_FALSE(OfImage(partial, FrameImage::HorizontalBorder).empty());
}

TEST(SkinFrameGeometry, UndersizedImagesAreNeverReadOutsideTheirPixels)
{
    // Images smaller than the source rectangles the full set would produce.
    FrameImageSizes small = FullSet();
    small.titleBar = {40, 10};
    small.close = {12, 12};
    small.verticalBorder = {2, 30};
    const SkinFrameGeometry geometry = GeometryWith(small);
    const std::vector<SkinCopy> copies = geometry.FrameCopies(401, 307);
    ASSERT_FALSE(copies.empty());
    for (const SkinCopy& c : copies) {
        // The size of the image each copy reads from; maximise, restore and minimise keep the full
        // 18 x 18.
        const SkinSize size = c.image == FrameImage::TitleBar        ? small.titleBar
                              : c.image == FrameImage::Close          ? small.close
                              : c.image == FrameImage::VerticalBorder ? small.verticalBorder
                              : c.image == FrameImage::HorizontalBorder ? small.horizontalBorder
                                                                        : kButton;
        // Whatever clipping applies, every copy reads a non-empty rectangle lying wholly within
        // its own image.
        EXPECT_FALSE(c.source.IsEmpty());
        EXPECT_GE(c.source.x, 0);
        EXPECT_GE(c.source.y, 0);
        EXPECT_LE(c.source.x + c.source.width, size.width);
        EXPECT_LE(c.source.y + c.source.height, size.height);
    }
    // The 40-pixel title bar has only 9 columns from x = 31: the tiles shrink.
    EXPECT_EQ(geometry.TitleBarCopies(401)[1], (SkinCopy{FrameImage::TitleBar, {31, 0, 9, 10}, 31, 4}));
}

// Slots are filled leftwards from x0 = W − 4 − 18 in 18-pixel steps: 378, 360, 342.
TEST(SkinFrameGeometry, CaptionButtonSlotsCloseUpOverAbsentImages)
{
    struct Case {
        const char* name;
        bool close;
        bool maximize;
        bool restore;
        bool minimize;
        bool showRestore;
        int closeX; // -1: empty rectangle
        int maxRestoreX;
        int minimizeX;
    };
    // W = 400: x0 = 400 - 4 - 18 = 378.
    for (const Case& c : {Case{"full set", true, true, true, true, false, 378, 360, 342},
                          Case{"no close image", false, true, true, true, false, -1, 360, 342},
                          Case{"no maximise image", true, false, true, true, false, 378, -1, 360},
                          Case{"maximised, restore present", true, false, true, true, true, 378, 360, 342},
                          Case{"maximised, no restore image", true, true, false, true, true, 378, -1, 360},
                          Case{"dialog: close alone", true, false, false, false, false, 378, -1, -1},
                          Case{"no images", false, false, false, false, false, -1, -1, -1}}) {
        // Only the chosen button images are blanked; the title and borders stay full.
        FrameImageSizes sizes = FullSet();
        sizes.close = c.close ? kButton : SkinSize{};
        sizes.maximize = c.maximize ? kButton : SkinSize{};
        sizes.restore = c.restore ? kButton : SkinSize{};
        sizes.minimize = c.minimize ? kButton : SkinSize{};
        SkinFrameGeometry geometry = GeometryWith(sizes);
        // "no close image" keeps maximise at 360, so an absent close image leaves its slot in
        // place. An absent maximise-or-restore image lets minimise move right to 360. With
        // showRestore set it is the restore image that must exist: "maximised, no restore image"
        // leaves the slot empty although maximise is present.
        geometry.SetShowRestore(c.showRestore);
        const CaptionButtonRects rects = geometry.ButtonRects(400);
        // A missing button is an empty SkinRect; a present one is 18 x 18 at y = 4, just below the
        // top border.
        const auto expected = [](int x) { return x < 0 ? SkinRect{} : SkinRect{x, 4, 18, 18}; };
        EXPECT_EQ(rects.close, expected(c.closeX)) << c.name;
        EXPECT_EQ(rects.maxRestore, expected(c.maxRestoreX)) << c.name;
        EXPECT_EQ(rects.minimize, expected(c.minimizeX)) << c.name;

        // Each present button is copied from its image's top-left square into its slot.
        const std::vector<SkinCopy> copies = geometry.CaptionButtonCopies(400);
        std::size_t present = 0;
        // Walks the slots in close, max/restore, minimise order, which must also be the order of
        // the copies; empty slots have no copy.
        for (const SkinRect& slot : {rects.close, rects.maxRestore, rects.minimize}) {
            if (!slot.IsEmpty()) {
                ASSERT_LT(present, copies.size()) << c.name;
                EXPECT_EQ(copies[present].source, (SkinRect{0, 0, 18, 18})) << c.name;
                EXPECT_EQ(copies[present].destX, slot.x) << c.name;
                EXPECT_EQ(copies[present].destY, slot.y) << c.name;
                ++present;
            }
        }
        // Nothing is copied beyond the present buttons.
        EXPECT_EQ(copies.size(), present) << c.name;
    }
}

TEST(SkinFrameGeometry, HitTestFindsButtonsCaptionBordersAndClient)
{
    struct Case {
        int x;
        int y;
        FrameHit resizable;
        FrameHit fixedDialog; // close button alone, fixed size
    };
    FrameImageSizes dialogSizes = FullSet();
    // A dialog-style frame: only the close image is present.
    dialogSizes.maximize = dialogSizes.restore = dialogSizes.minimize = {};
    const SkinFrameGeometry main = GeometryWith(FullSet());
    const SkinFrameGeometry dialog = GeometryWith(dialogSizes);
    // Borders are 4 pixels deep, but corners reach further along the edges: (1, 20) and (399, 10)
    // are still corners, and (10, 299) is bottom-left. The caption ends at y = 21, so (200, 22) is
    // client. Close covers x 378–395, y 4–21. In the main window 360–377 is maximise, 342–359 is
    // minimise, and 341 is caption again. Points outside x 0–399 hit nothing.
    for (const Case& c : {Case{200, 1, FrameHit::Top, FrameHit::Border},
                          Case{1, 1, FrameHit::TopLeft, FrameHit::Border},
                          Case{1, 20, FrameHit::TopLeft, FrameHit::Border},
                          Case{1, 100, FrameHit::Left, FrameHit::Border},
                          Case{398, 150, FrameHit::Right, FrameHit::Border},
                          Case{399, 10, FrameHit::TopRight, FrameHit::Border},
                          Case{10, 299, FrameHit::BottomLeft, FrameHit::Border},
                          Case{200, 297, FrameHit::Bottom, FrameHit::Border},
                          Case{398, 299, FrameHit::BottomRight, FrameHit::Border},
                          Case{200, 10, FrameHit::Caption, FrameHit::Caption},
                          Case{378, 4, FrameHit::CloseButton, FrameHit::CloseButton},
                          Case{395, 21, FrameHit::CloseButton, FrameHit::CloseButton},
                          Case{377, 10, FrameHit::MaxButton, FrameHit::Caption},
                          Case{350, 10, FrameHit::MinButton, FrameHit::Caption},
                          Case{341, 10, FrameHit::Caption, FrameHit::Caption},
                          Case{200, 22, FrameHit::Client, FrameHit::Client},
                          Case{4, 295, FrameHit::Client, FrameHit::Client},
                          Case{400, 10, FrameHit::Nowhere, FrameHit::Nowhere},
                          Case{-1, 10, FrameHit::Nowhere, FrameHit::Nowhere}}) {
        EXPECT_EQ(main.HitTest(c.x, c.y, 400, 300, true), c.resizable) << c.x << "," << c.y;
        // Not resizable: every border point, corners included, reports plain Border, and the empty
        // maximise and minimise slots report Caption.
        EXPECT_EQ(dialog.HitTest(c.x, c.y, 400, 300, false), c.fixedDialog) << c.x << "," << c.y;
    }
}

TEST(SkinFrameGeometry, SizingArrowsOnlyOverSizingBorders)
{
    struct Case {
        FrameHit hit;
        bool sizing;
        FrameCursor cursor;
        FrameEdges edges;
    };
    for (const Case& c : {Case{FrameHit::Left, true, FrameCursor::SizeHorizontal, {true, false, false, false}},
                          Case{FrameHit::Right, true, FrameCursor::SizeHorizontal, {false, false, true, false}},
                          Case{FrameHit::Top, true, FrameCursor::SizeVertical, {false, true, false, false}},
                          Case{FrameHit::Bottom, true, FrameCursor::SizeVertical, {false, false, false, true}},
                          Case{FrameHit::TopLeft, true, FrameCursor::SizeDiagonalDown, {true, true, false, false}},
                          Case{FrameHit::BottomRight, true, FrameCursor::SizeDiagonalDown, {false, false, true, true}},
                          Case{FrameHit::TopRight, true, FrameCursor::SizeDiagonalUp, {false, true, true, false}},
                          Case{FrameHit::BottomLeft, true, FrameCursor::SizeDiagonalUp, {true, false, false, true}},
                          Case{FrameHit::Border, false, FrameCursor::Skin, {}},
                          Case{FrameHit::Caption, false, FrameCursor::Skin, {}},
                          Case{FrameHit::CloseButton, false, FrameCursor::Skin, {}},
                          Case{FrameHit::Client, false, FrameCursor::Skin, {}}}) {
        // Only the eight sizing hits get an arrow and edges. Edges read left, top, right, bottom,
        // so a diagonal sets the two edges that meet at its corner, and every other hit keeps the
        // skin cursor.
        EXPECT_EQ(IsSizingBorder(c.hit), c.sizing) << static_cast<int>(c.hit);
        EXPECT_EQ(CursorForHit(c.hit), c.cursor) << static_cast<int>(c.hit);
        EXPECT_EQ(EdgesForHit(c.hit), c.edges) << static_cast<int>(c.hit);
    }
}

TEST(SkinFrameGeometry, ClientRectLiesInsideBordersAndCaption)
{
    const SkinFrameGeometry geometry = GeometryWith(FullSet());
    // The client starts below the 18-pixel caption at 4 + 18 = 22 and sits inside the borders: 400
    // − 8 = 392 wide and 300 − 22 − 4 = 274 high.
    EXPECT_EQ(geometry.ClientRect(400, 300), (SkinRect{4, 22, 392, 274}));
    EXPECT_EQ(geometry.CaptionRect(400), (SkinRect{4, 4, 392, 18}));
    // A 6 x 10 window leaves no room between the borders and under the caption, so the client
    // rectangle is empty.
    EXPECT_TRUE(geometry.ClientRect(6, 10).IsEmpty());
}

} // namespace
