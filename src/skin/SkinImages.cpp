/*
 * Loads the seven frame bitmaps of a skin directory, each file on its own, so one unreadable file
 * leaves only its own image null while the others still load.
 */
#include "skin/SkinImages.h"

#include <QDir>

QImage LoadSkinImage(const QString& file)
{
    QImage image;
    if (!file.isEmpty() && image.load(file)) {
        // One format for every skin image, so that copies between them are
        // plain pixel copies.
        return image.convertToFormat(QImage::Format_RGB32);
    }
    // An empty name and a failed decode end the same way: a null image, with no error reported.
    return QImage();
}

SkinFrameImages LoadFrameImages(const QString& skinDirectory)
{
    const QDir dir(skinDirectory);
    const auto load = [&dir](const char* name) { return LoadSkinImage(dir.filePath(QString::fromLatin1(name))); };
    SkinFrameImages images;
    images.titleBar = load(kTitleBarFile);
    images.close = load(kCloseButtonFile);
    images.maximize = load(kMaxButtonFile);
    images.restore = load(kRestoreButtonFile);
    images.minimize = load(kMinButtonFile);
    images.horizontalBorder = load(kHorizontalBorderFile);
    images.verticalBorder = load(kVerticalBorderFile);
    return images;
}
