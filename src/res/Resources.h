#pragma once

#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QPoint>

// The images built into the program (bitmaps, the program icon, the program
// cursor), by resource number.

// A bitmap resource at its stored size; a null image for an unknown number.
QImage LoadBitmapResource(int id);

// The images of a bitmap cut into square tiles of `size` pixels from the
// left, with `transparent` made transparent (the tree's image lists).
QList<QImage> SplitImageList(const QImage& strip, int size, QRgb transparent);

// The program icon (resource 154) at all its sizes.
QIcon LoadProgramIcon();

// The program cursor (resource 137) with the hot spot stored in its file.
QCursor LoadProgramCursor();

// One image of an icon or cursor file, with its hot spot (0, 0 for icons).
struct IconImage {
    QImage image;
    QPoint hotSpot;
};

// Reads the 32-bit images of an .ico or .cur file; entries in other formats
// and damaged entries are skipped.
QList<IconImage> ReadIconFile(const QByteArray& bytes);
