#pragma once

#include <QImage>
#include <QString>

// The seven frame images of a skin directory. A file that cannot be loaded
// leaves a null image: that part of the frame is not drawn from the skin.
struct SkinFrameImages {
    QImage titleBar;
    QImage close;
    QImage maximize;
    QImage restore;
    QImage minimize;
    QImage horizontalBorder;
    QImage verticalBorder;
};

// The frame file names of a skin directory.
inline constexpr const char* kTitleBarFile = "titlebar.bmp";
inline constexpr const char* kCloseButtonFile = "closebutton.bmp";
inline constexpr const char* kMaxButtonFile = "maxbutton.bmp";
inline constexpr const char* kRestoreButtonFile = "resumbutton.bmp";
inline constexpr const char* kMinButtonFile = "minbutton.bmp";
inline constexpr const char* kHorizontalBorderFile = "hborder.bmp";
inline constexpr const char* kVerticalBorderFile = "vborder.bmp";

// Loads one image at its stored size; a missing or unreadable file gives a
// null image and nothing is reported.
QImage LoadSkinImage(const QString& file);

// Loads the seven frame images from `skinDirectory` (a host path).
SkinFrameImages LoadFrameImages(const QString& skinDirectory);
