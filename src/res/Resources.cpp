/*
 * Loads the program's built-in images from the Qt resource system: bitmaps by number through a
 * table of resource paths, and the icon and cursor by parsing their .ico and .cur bytes here
 * rather than through an image plugin. ReadResource and LoadBitmapResource both call InitResources
 * before they open a path, so the resources are registered before any lookup. ReadIconFile walks
 * the file's directory and hands each entry's byte range to ReadIconDib, which keeps only 32-bit
 * images and turns their bottom-up BGRA rows into ARGB. SplitImageList is separate: it cuts one
 * loaded strip into square tiles and clears its key colour.
 */
#include "res/Resources.h"

#include "res/ResourceIds.h"

#include <QFile>
#include <QPixmap>
#include <QtEndian>

#include <cstdint>

// The images live in a static library, whose resource registration the linker
// would drop unless something refers to it.
static void InitResources()
{
    Q_INIT_RESOURCE(winostrel);
}

namespace {

struct ResourceFile {
    int id;
    const char* path;
};

constexpr ResourceFile kBitmaps[] = {
    {IDB_WRITE_PROTECT, ":/res/art/129-writeprotect.bmp"},
    {IDB_TREE, ":/res/art/132-tree.bmp"},
    {IDB_DRIVE, ":/res/art/138-drive.bmp"},
    {IDB_FILE, ":/res/art/139-file.bmp"},
    {IDB_FOLDER, ":/res/art/140-folder.bmp"},
    {IDB_FULL_PROTECT, ":/res/art/141-fullprotect.bmp"},
    {IDB_CANCEL_HOVER, ":/res/art/149-cancel-hover.bmp"},
    {IDB_CANCEL, ":/res/art/150-cancel.bmp"},
    {IDB_OK, ":/res/art/151-ok.bmp"},
    {IDB_OK_HOVER, ":/res/art/152-ok-hover.bmp"},
    {IDB_BROWSE, ":/res/art/153-browse.bmp"},
    {IDB_DRIVE_TREE, ":/res/art/160-drives.bmp"},
};

constexpr const char* kIconFile = ":/res/art/154-winostrel.ico";
constexpr const char* kCursorFile = ":/res/art/137-arrow.cur";

std::uint32_t U32(const QByteArray& bytes, qsizetype offset)
{
    return qFromLittleEndian<std::uint32_t>(bytes.constData() + offset);
}

std::uint16_t U16(const QByteArray& bytes, qsizetype offset)
{
    return qFromLittleEndian<std::uint16_t>(bytes.constData() + offset);
}

// A 32-bit bottom-up DIB of double height (colour rows, then the mask, which
// the alpha channel makes redundant).
QImage ReadIconDib(const QByteArray& bytes, qsizetype offset, qsizetype length)
{
    constexpr qsizetype kHeaderSize = 40;
    // The entry's byte range must lie inside the file, and its first word, the header's own size,
    // must be 40; any other header is skipped as an empty image.
    if (offset < 0 || length < kHeaderSize || offset + length > bytes.size() || U32(bytes, offset) != kHeaderSize) {
        return {};
    }
    const auto width = static_cast<std::int32_t>(U32(bytes, offset + 4));
    const auto doubleHeight = static_cast<std::int32_t>(U32(bytes, offset + 8));
    const std::uint16_t bits = U16(bytes, offset + 14);
    // The stored height counts the colour rows plus the mask rows, so a 32 x 32 image stores 64
    // here.
    const int height = doubleHeight / 2;
    if (bits != 32 || width <= 0 || width > 256 || height <= 0 || height > 256) {
        return {};
    }
    const qsizetype pixelBytes = qsizetype{width} * height * 4;
    // Only the colour rows must fit in the entry: 32 x 32 needs 40 + 4096 bytes. The mask rows
    // after them are never read.
    if (kHeaderSize + pixelBytes > length) {
        return {};
    }
    QImage image(width, height, QImage::Format_ARGB32);
    const auto* pixels = reinterpret_cast<const uchar*>(bytes.constData() + offset + kHeaderSize);
    for (int row = 0; row < height; ++row) {
        // Rows are stored bottom-up, so with a height of 32, output row 0 reads stored row 31.
        const uchar* source = pixels + qsizetype{height - 1 - row} * width * 4;
        auto* target = reinterpret_cast<QRgb*>(image.scanLine(row));
        for (int x = 0; x < width; ++x) {
            const uchar* bgra = source + x * 4;
            // Each pixel is stored blue, green, red, alpha, and qRgba takes red first.
            target[x] = qRgba(bgra[2], bgra[1], bgra[0], bgra[3]);
        }
    }
    return image;
}

QByteArray ReadResource(const char* path)
{
    InitResources();
    QFile file(QString::fromLatin1(path));
    // A path that does not open gives an empty array, which ReadIconFile turns into an empty list.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

QImage LoadBitmapResource(int id)
{
    for (const ResourceFile& entry : kBitmaps) {
        if (entry.id == id) {
            InitResources();
            // A listed number whose file cannot be loaded still gives a null image.
            return QImage(QString::fromLatin1(entry.path));
        }
    }
    return {};
}

QList<QImage> SplitImageList(const QImage& strip, int size, QRgb transparent)
{
    QList<QImage> images;
    if (strip.isNull() || size <= 0) {
        return images;
    }
    const QImage argb = strip.convertToFormat(QImage::Format_ARGB32);
    // Only whole tiles are taken: a 40-pixel strip with size 16 gives two tiles and drops its last
    // 8 columns. A strip shorter than `size` gives tiles of its own height.
    for (int left = 0; left + size <= argb.width(); left += size) {
        QImage tile = argb.copy(left, 0, size, std::min(size, argb.height()));
        for (int y = 0; y < tile.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(tile.scanLine(y));
            for (int x = 0; x < tile.width(); ++x) {
                // Only red, green and blue are compared, so the key colour matches whatever its
                // alpha. A matching pixel becomes 0, fully transparent.
                if ((line[x] & 0xFFFFFFu) == (transparent & 0xFFFFFFu)) {
                    line[x] = 0;
                }
            }
        }
        images.append(tile);
    }
    return images;
}

QList<IconImage> ReadIconFile(const QByteArray& bytes)
{
    QList<IconImage> result;
    constexpr qsizetype kDirectorySize = 6;
    constexpr qsizetype kEntrySize = 16;
    // The first word must be 0, the type 1 (icon) or 2 (cursor), and all `count` 16-byte entries
    // must fit after the 6-byte header.
    if (bytes.size() < kDirectorySize || U16(bytes, 0) != 0) {
        return result;
    }
    const std::uint16_t type = U16(bytes, 2);
    const std::uint16_t count = U16(bytes, 4);
    if ((type != 1 && type != 2) || kDirectorySize + qsizetype{count} * kEntrySize > bytes.size()) {
        return result;
    }
    for (int index = 0; index < count; ++index) {
        const qsizetype entry = kDirectorySize + qsizetype{index} * kEntrySize;
        const QImage image = ReadIconDib(bytes, static_cast<qsizetype>(U32(bytes, entry + 12)),
                                         static_cast<qsizetype>(U32(bytes, entry + 8)));
        if (image.isNull()) {
            // Skipped entries leave the list shorter than `count`, and possibly empty.
            continue;
        }
        // In a cursor file the two words after the colour count are the hot spot.
        const QPoint hotSpot = type == 2 ? QPoint(U16(bytes, entry + 4), U16(bytes, entry + 6)) : QPoint();
        result.append(IconImage{image, hotSpot});
    }
    return result;
}

QIcon LoadProgramIcon()
{
    QIcon icon;
    for (const IconImage& entry : ReadIconFile(ReadResource(kIconFile))) {
        // With no usable image the icon has no pixmaps and is null.
        icon.addPixmap(QPixmap::fromImage(entry.image));
    }
    return icon;
}

QCursor LoadProgramCursor()
{
    const QList<IconImage> images = ReadIconFile(ReadResource(kCursorFile));
    if (images.isEmpty()) {
        // A file with no usable image falls back to the standard arrow.
        return QCursor(Qt::ArrowCursor);
    }
    // Only the first usable image and its hot spot are used.
    return QCursor(QPixmap::fromImage(images.front().image), images.front().hotSpot.x(), images.front().hotSpot.y());
}
