/*
 * Computes what the skinned frame needs from three metrics, border width cx, border height cy and
 * caption size s, and the sizes of the seven images. From these it derives unscaled copy lists for
 * a full paint, caption-button slots, the client and caption rectangles, and what a window point
 * hits. Bands are covered by tile runs: a near cap from the image's start, repeated 10-pixel tiles
 * from the band after that cap, and a far cap from the image's end. ClipToImage cuts each source
 * to the image before it is added. Zero-size images add no copies and, for buttons, no slot, so
 * paint and hit testing agree.
 */
#include "skin/SkinFrameGeometry.h"

#include "platform/Metrics.h"

#include <algorithm>

namespace {

// Width of each repeated tile; every tile reads the image band just after the near cap.
constexpr int kTile = 10;
constexpr int kCapBase = 30;

// Cuts a copy's source rectangle to the image's pixels, moving the destination
// with it. Returns false when nothing of the source is left.
bool ClipToImage(SkinCopy& copy, SkinSize image)
{
    SkinRect& src = copy.source;
    // Example: source {-2, 0, 10, 5} on a 6x5 image gives left 0 and right min(8, 6) = 6, so the
    // destination moves 2 right and the source becomes {0, 0, 6, 5}.
    const int left = std::max(src.x, 0);
    const int top = std::max(src.y, 0);
    const int right = std::min(src.x + src.width, image.width);
    const int bottom = std::min(src.y + src.height, image.height);
    // A tile whose source starts at or past the image's width has nothing left and is dropped.
    if (right <= left || bottom <= top) {
        return false;
    }
    copy.destX += left - src.x;
    copy.destY += top - src.y;
    src = SkinRect{left, top, right - left, bottom - top};
    return true;
}

void AddCopy(std::vector<SkinCopy>& copies, FrameImage image, SkinSize size, SkinRect source, int destX, int destY)
{
    SkinCopy copy{image, source, destX, destY};
    if (ClipToImage(copy, size)) {
        copies.push_back(copy);
    }
}

// One horizontal run: cap, tiles, far cap, each `thickness` rows high, at row y.
void AddHorizontalRun(std::vector<SkinCopy>& copies, FrameImage image, SkinSize size, int length, int capX,
                      int y, int thickness)
{
    const TileRun run = TileRun::For(length);
    // Near cap at capX, from the image's leftmost run.cap columns.
    AddCopy(copies, image, size, SkinRect{0, 0, run.cap, thickness}, capX, y);
    for (int i = 0; i < run.end; i += kTile) {
        // Tiles sit at run.cap + i whatever capX is.
        AddCopy(copies, image, size, SkinRect{run.cap, 0, kTile, thickness}, run.cap + i, y);
    }
    // Far cap reads the image's last run.cap columns; an image narrower than the cap gives a
    // negative source x, which ClipToImage cuts.
    AddCopy(copies, image, size, SkinRect{size.width - run.cap, 0, run.cap, thickness}, run.cap + run.end, y);
}

// One vertical run: cap, tiles, far cap, each `thickness` columns wide, at column x.
void AddVerticalRun(std::vector<SkinCopy>& copies, FrameImage image, SkinSize size, int length, int x,
                    int thickness)
{
    const TileRun run = TileRun::For(length);
    // Same layout down a column, always starting at y 0.
    AddCopy(copies, image, size, SkinRect{0, 0, thickness, run.cap}, x, 0);
    for (int i = 0; i < run.end; i += kTile) {
        AddCopy(copies, image, size, SkinRect{0, run.cap, thickness, kTile}, x, run.cap + i);
    }
    AddCopy(copies, image, size, SkinRect{0, size.height - run.cap, thickness, run.cap}, x, run.cap + run.end);
}

} // namespace

FrameMetrics FrameMetrics::System()
{
    // Read when called; the default SkinFrameGeometry constructor stores the result, so later
    // metric changes are not seen.
    return FrameMetrics{GetSystemMetrics(SystemMetric::SM_CXFRAME), GetSystemMetrics(SystemMetric::SM_CYFRAME),
                        GetSystemMetrics(SystemMetric::SM_CYSIZE)};
}

TileRun TileRun::For(int length)
{
    // div and mod truncate toward zero, as C++ does.
    TileRun run;
    // Example: length 107 gives cap 7 / 2 + 30 = 33 and middle 107 - 66 = 41; the loop stops at
    // 50, so five tiles at 33 to 73 and the far cap at 83, ending at 116, past the run.
    run.cap = (length % kTile) / 2 + kCapBase;
    run.middle = length - 2 * run.cap;
    int i = 0;
    // Rounds middle up to a multiple of 10; a middle of zero or less leaves end 0, so no tiles and
    // the far cap follows the near cap directly.
    while (i < run.middle) {
        i += kTile;
    }
    run.end = i;
    return run;
}

bool IsSizingBorder(FrameHit hit)
{
    const int code = static_cast<int>(hit);
    // Relies on Left to BottomRight being consecutive; a new code numbered inside that range would
    // count as a sizing border.
    return code >= static_cast<int>(FrameHit::Left) && code <= static_cast<int>(FrameHit::BottomRight);
}

FrameCursor CursorForHit(FrameHit hit)
{
    switch (hit) {
    case FrameHit::Left:
    case FrameHit::Right:
        return FrameCursor::SizeHorizontal;
    case FrameHit::Top:
    case FrameHit::Bottom:
        return FrameCursor::SizeVertical;
    case FrameHit::TopLeft:
    case FrameHit::BottomRight:
        return FrameCursor::SizeDiagonalDown;
    case FrameHit::TopRight:
    case FrameHit::BottomLeft:
        return FrameCursor::SizeDiagonalUp;
    default:
        return FrameCursor::Skin;
    }
}

FrameEdges EdgesForHit(FrameHit hit)
{
    FrameEdges edges;
    // No hit sets both left and right, or both top and bottom, so opposite edges are never dragged
    // together.
    edges.left = hit == FrameHit::Left || hit == FrameHit::TopLeft || hit == FrameHit::BottomLeft;
    edges.right = hit == FrameHit::Right || hit == FrameHit::TopRight || hit == FrameHit::BottomRight;
    edges.top = hit == FrameHit::Top || hit == FrameHit::TopLeft || hit == FrameHit::TopRight;
    edges.bottom = hit == FrameHit::Bottom || hit == FrameHit::BottomLeft || hit == FrameHit::BottomRight;
    return edges;
}

SkinFrameGeometry::SkinFrameGeometry(FrameMetrics metrics) : m_metrics(metrics) {}

void SkinFrameGeometry::SetImageSizes(const FrameImageSizes& sizes)
{
    m_sizes = sizes;
}

FrameImage SkinFrameGeometry::CurrentMaxRestoreImage() const
{
    return m_bShowRestore ? FrameImage::Restore : FrameImage::Maximize;
}

SkinSize SkinFrameGeometry::SizeOf(FrameImage image) const
{
    switch (image) {
    case FrameImage::TitleBar:
        return m_sizes.titleBar;
    case FrameImage::Close:
        return m_sizes.close;
    case FrameImage::Maximize:
        return m_sizes.maximize;
    case FrameImage::Restore:
        return m_sizes.restore;
    case FrameImage::Minimize:
        return m_sizes.minimize;
    case FrameImage::HorizontalBorder:
        return m_sizes.horizontalBorder;
    case FrameImage::VerticalBorder:
        return m_sizes.verticalBorder;
    }
    // Only reached for a value outside the enumerators; the zero size counts as absent.
    return {};
}

void SkinFrameGeometry::AppendTitleBar(std::vector<SkinCopy>& copies, int width) const
{
    const SkinSize size = m_sizes.titleBar;
    // An absent title bar adds no copies, leaving the fallback caption colour visible.
    if (size.IsPresent()) {
        // The run covers T = W - 2cx, but its tiles count from x = E, not cx + E:
        // the first tile lies over the last cx columns of the left cap.
        AddHorizontalRun(copies, FrameImage::TitleBar, size, width - 2 * m_metrics.cx, m_metrics.cx, m_metrics.cy,
                         m_metrics.s);
    }
}

std::vector<SkinCopy> SkinFrameGeometry::TitleBarCopies(int width) const
{
    std::vector<SkinCopy> copies;
    AppendTitleBar(copies, width);
    return copies;
}

CaptionButtonRects SkinFrameGeometry::ButtonRects(int width) const
{
    const int s = m_metrics.s;
    // Slots run right to left from inside the right border: width 200, cx 4, s 20 puts close at
    // 176, maximise/restore at 156 and minimise at 136; with no maximise/restore image, minimise
    // moves to 156.
    const int x0 = width - m_metrics.cx - s;
    CaptionButtonRects rects;
    if (m_sizes.close.IsPresent()) {
        rects.close = SkinRect{x0, m_metrics.cy, s, s};
    }
    // The close slot stays reserved; each further present button takes the
    // next slot to the left.
    int nextX = x0 - s;
    // Judged on the image now shown, so with a maximise image but no restore image a maximised
    // window has no slot here.
    if (SizeOf(CurrentMaxRestoreImage()).IsPresent()) {
        rects.maxRestore = SkinRect{nextX, m_metrics.cy, s, s};
        nextX -= s;
    }
    if (m_sizes.minimize.IsPresent()) {
        rects.minimize = SkinRect{nextX, m_metrics.cy, s, s};
    }
    return rects;
}

std::vector<SkinCopy> SkinFrameGeometry::CaptionButtonCopies(int width) const
{
    std::vector<SkinCopy> copies;
    AppendCaptionButtonCopies(copies, width);
    return copies;
}

void SkinFrameGeometry::AppendCaptionButtonCopies(std::vector<SkinCopy>& copies, int width) const
{
    const CaptionButtonRects rects = ButtonRects(width);
    const int s = m_metrics.s;
    const struct {
        FrameImage image;
        SkinRect slot;
    } buttons[] = {{FrameImage::Close, rects.close},
                   {CurrentMaxRestoreImage(), rects.maxRestore},
                   {FrameImage::Minimize, rects.minimize}};
    for (const auto& button : buttons) {
        if (!button.slot.IsEmpty()) {
            // Each button reads the top-left s x s square of its image; AddCopy cuts a smaller
            // image to its own size.
            AddCopy(copies, button.image, SizeOf(button.image), SkinRect{0, 0, s, s}, button.slot.x, button.slot.y);
        }
    }
}

void SkinFrameGeometry::AppendHorizontalBorders(std::vector<SkinCopy>& copies, int width, int height) const
{
    const SkinSize size = m_sizes.horizontalBorder;
    if (size.IsPresent()) {
        const int cy = m_metrics.cy;
        // Top band at y 0 and bottom band at height - cy, both full width, from the image's first
        // cy rows.
        AddHorizontalRun(copies, FrameImage::HorizontalBorder, size, width, 0, 0, cy);
        AddHorizontalRun(copies, FrameImage::HorizontalBorder, size, width, 0, height - cy, cy);
    }
}

void SkinFrameGeometry::AppendVerticalBorders(std::vector<SkinCopy>& copies, int width, int height) const
{
    const SkinSize size = m_sizes.verticalBorder;
    if (size.IsPresent()) {
        const int cx = m_metrics.cx;
        // Added after the horizontal bands, so the side bands cover the corners.
        AddVerticalRun(copies, FrameImage::VerticalBorder, size, height, 0, cx);
        AddVerticalRun(copies, FrameImage::VerticalBorder, size, height, width - cx, cx);
    }
}

std::vector<SkinCopy> SkinFrameGeometry::HorizontalBorderCopies(int width, int height) const
{
    std::vector<SkinCopy> copies;
    AppendHorizontalBorders(copies, width, height);
    return copies;
}

std::vector<SkinCopy> SkinFrameGeometry::VerticalBorderCopies(int width, int height) const
{
    std::vector<SkinCopy> copies;
    AppendVerticalBorders(copies, width, height);
    return copies;
}

void SkinFrameGeometry::AppendFrameCopies(std::vector<SkinCopy>& copies, int width, int height) const
{
    AppendTitleBar(copies, width);
    AppendCaptionButtonCopies(copies, width);
    AppendHorizontalBorders(copies, width, height);
    AppendVerticalBorders(copies, width, height);
}

std::vector<SkinCopy> SkinFrameGeometry::FrameCopies(int width, int height) const
{
    std::vector<SkinCopy> copies;
    AppendFrameCopies(copies, width, height);
    return copies;
}

SkinRect SkinFrameGeometry::CaptionRect(int width) const
{
    // Not clamped: a window narrower than 2cx gives a negative width, which IsEmpty reports as
    // empty.
    return SkinRect{m_metrics.cx, m_metrics.cy, width - 2 * m_metrics.cx, m_metrics.s};
}

SkinRect SkinFrameGeometry::ClientRect(int width, int height) const
{
    const int top = m_metrics.cy + m_metrics.s;
    // Clamped at zero, so a tiny window gives an empty rectangle instead of a negative size.
    return SkinRect{m_metrics.cx, top, std::max(width - 2 * m_metrics.cx, 0),
                    std::max(height - top - m_metrics.cy, 0)};
}

FrameHit SkinFrameGeometry::HitTest(int x, int y, int width, int height, bool resizable) const
{
    // Points outside the window hit nothing.
    if (x < 0 || y < 0 || x >= width || y >= height) {
        return FrameHit::Nowhere;
    }
    const int cx = m_metrics.cx;
    const int cy = m_metrics.cy;
    const bool left = x < cx;
    const bool right = x >= width - cx;
    const bool top = y < cy;
    const bool bottom = y >= height - cy;
    // Border bands are tested before the caption, so the caption row's ends inside the side
    // borders count as border.
    if (left || right || top || bottom) {
        if (!resizable) {
            return FrameHit::Border;
        }
        // A corner grip reaches a caption button's size plus the border along
        // each edge, so corners are easy to catch.
        const int gripX = cx + m_metrics.s;
        // Example: cx 4, cy 4, s 20: (10, 2) is in the top band within 24 of the left, so TopLeft;
        // (100, 2) is Top.
        const int gripY = cy + m_metrics.s;
        const bool nearLeft = x < gripX;
        const bool nearRight = x >= width - gripX;
        const bool nearTop = y < gripY;
        const bool nearBottom = y >= height - gripY;
        if (top || bottom) {
            if (nearLeft) {
                return top ? FrameHit::TopLeft : FrameHit::BottomLeft;
            }
            if (nearRight) {
                return top ? FrameHit::TopRight : FrameHit::BottomRight;
            }
            return top ? FrameHit::Top : FrameHit::Bottom;
        }
        // On a side band the same grip applies along the edge: (2, 15) is within 24 of the top, so
        // TopLeft.
        if (nearTop) {
            return left ? FrameHit::TopLeft : FrameHit::TopRight;
        }
        if (nearBottom) {
            return left ? FrameHit::BottomLeft : FrameHit::BottomRight;
        }
        return left ? FrameHit::Left : FrameHit::Right;
    }
    // Between the side borders and above the client top lies the caption row; button slots lie
    // inside it, so they are tested first.
    if (y < cy + m_metrics.s) {
        const CaptionButtonRects rects = ButtonRects(width);
        if (rects.close.Contains(x, y)) {
            return FrameHit::CloseButton;
        }
        if (rects.maxRestore.Contains(x, y)) {
            return FrameHit::MaxButton;
        }
        if (rects.minimize.Contains(x, y)) {
            return FrameHit::MinButton;
        }
        return FrameHit::Caption;
    }
    return FrameHit::Client;
}
