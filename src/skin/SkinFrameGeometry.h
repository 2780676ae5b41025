#pragma once

#include <cstdint>
#include <vector>

// Geometry of a window frame drawn from bitmaps: which band of which image is
// copied where, where the caption buttons sit, and what a point of the window
// hits. Pure arithmetic in window coordinates (origin at the window's top-left
// corner, frame included), so the widget only paints and reacts to what this
// class computes.

// The flat background of every skinned window's client area, RGB(235, 235, 235).
inline constexpr std::uint32_t kSkinBackgroundRgb = 0xEBEBEB;

struct SkinSize {
    int width = 0;
    int height = 0;

    // An image of no pixels counts as absent.
    bool IsPresent() const { return width > 0 && height > 0; }
    bool operator==(const SkinSize&) const = default;
};

struct SkinRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool IsEmpty() const { return width <= 0 || height <= 0; }
    bool Contains(int px, int py) const { return !IsEmpty() && px >= x && px < x + width && py >= y && py < y + height; }
    bool operator==(const SkinRect&) const = default;
};

// The seven frame images.
enum class FrameImage { TitleBar, Close, Maximize, Restore, Minimize, HorizontalBorder, VerticalBorder };

// One plain copy: the source rectangle of an image goes, unscaled, to
// (destX, destY) of the window.
struct SkinCopy {
    FrameImage image = FrameImage::TitleBar;
    SkinRect source;
    int destX = 0;
    int destY = 0;

    bool operator==(const SkinCopy&) const = default;
};

struct FrameImageSizes {
    SkinSize titleBar;
    SkinSize close;
    SkinSize maximize;
    SkinSize restore;
    SkinSize minimize;
    SkinSize horizontalBorder;
    SkinSize verticalBorder;
};

// The frame's metrics: the sizing-border width and height and the caption size.
struct FrameMetrics {
    int cx = 0;
    int cy = 0;
    int s = 0;

    // The values of the platform's metrics table.
    static FrameMetrics System();
};

// How a run of `length` pixels is covered: a cap of `cap` pixels, 10-pixel
// tiles at offsets i = 0, 10, ... while i < `middle` (each at cap + i), and
// the far cap at `cap + end`.
struct TileRun {
    int cap = 0;    // E: (length mod 10) div 2 + 30
    int middle = 0; // M: length - 2E
    int end = 0;    // i_end: the first tile offset the loop stopped at (0 when M <= 0)

    int TileCount() const { return end / 10; }
    static TileRun For(int length);
};

// What a point of the window hits; the values are the system's hit-test codes.
enum class FrameHit : std::uint8_t {
    Nowhere = 0,
    Client = 1,
    Caption = 2,
    MinButton = 8,
    MaxButton = 9,
    Left = 10,
    Right = 11,
    Top = 12,
    TopLeft = 13,
    TopRight = 14,
    Bottom = 15,
    BottomLeft = 16,
    BottomRight = 17,
    Border = 18, // a border that does not size the window
    CloseButton = 20,
};

// True for the eight sizing-border codes, Left (10) to BottomRight (17).
bool IsSizingBorder(FrameHit hit);

// The pointer shape the frame shows for a hit.
enum class FrameCursor { Skin, SizeHorizontal, SizeVertical, SizeDiagonalDown, SizeDiagonalUp };

// Sizing arrows over the sizing borders, the skin cursor everywhere else.
FrameCursor CursorForHit(FrameHit hit);

// Which edges a sizing-border hit moves.
struct FrameEdges {
    bool left = false;
    bool top = false;
    bool right = false;
    bool bottom = false;
    bool operator==(const FrameEdges&) const = default;
};
FrameEdges EdgesForHit(FrameHit hit);

// The three caption-button slots; an absent button's rectangle is empty.
struct CaptionButtonRects {
    SkinRect close;
    SkinRect maxRestore;
    SkinRect minimize;
};

class SkinFrameGeometry {
public:
    explicit SkinFrameGeometry(FrameMetrics metrics = FrameMetrics::System());

    void SetImageSizes(const FrameImageSizes& sizes);
    const FrameMetrics& Metrics() const { return m_metrics; }

    // Whether the maximise/restore slot shows the restore image (the window is
    // maximised) or the maximise image.
    void SetShowRestore(bool showRestore) { m_bShowRestore = showRestore; }
    bool ShowsRestore() const { return m_bShowRestore; }
    FrameImage CurrentMaxRestoreImage() const;

    // Every copy of a full frame paint of a width x height window, in drawing
    // order: title bar, close, maximise/restore, minimise, top and bottom
    // borders, left and right borders. Later copies cover earlier ones.
    std::vector<SkinCopy> FrameCopies(int width, int height) const;
    // The caption buttons alone, at the same places.
    std::vector<SkinCopy> CaptionButtonCopies(int width) const;
    // The same, appended to a buffer the caller keeps, so that painting does
    // not allocate once the buffer has grown.
    void AppendFrameCopies(std::vector<SkinCopy>& copies, int width, int height) const;
    void AppendCaptionButtonCopies(std::vector<SkinCopy>& copies, int width) const;

    // The parts of a frame paint. Copies are not clipped to the window (a cap
    // may reach past its edge; the painter clips), but each source rectangle is
    // cut to the pixels its image has, so an undersized image never makes a
    // copy read outside itself.
    std::vector<SkinCopy> TitleBarCopies(int width) const;
    std::vector<SkinCopy> HorizontalBorderCopies(int width, int height) const;
    std::vector<SkinCopy> VerticalBorderCopies(int width, int height) const;

    // The caption-button slots of a window `width` pixels wide; an absent
    // button's rectangle is empty.
    CaptionButtonRects ButtonRects(int width) const;

    // The caption row between the side borders, and the client rectangle
    // inside the whole frame.
    SkinRect CaptionRect(int width) const;
    SkinRect ClientRect(int width, int height) const;

    // What the point (x, y) hits. A fixed-size frame answers Border instead of
    // the sizing codes. Caption buttons are tested before the caption.
    FrameHit HitTest(int x, int y, int width, int height, bool resizable) const;

private:
    SkinSize SizeOf(FrameImage image) const;
    void AppendTitleBar(std::vector<SkinCopy>& copies, int width) const;
    void AppendHorizontalBorders(std::vector<SkinCopy>& copies, int width, int height) const;
    void AppendVerticalBorders(std::vector<SkinCopy>& copies, int width, int height) const;

    FrameMetrics m_metrics;
    FrameImageSizes m_sizes;
    bool m_bShowRestore = false;
};
