#include "skin/SkinFrame.h"
#include "skin/SkinImages.h"

#include <QDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

const QString kSkinDir = QStringLiteral(OSTREL_SKIN_DIR);

// Every column of `image` from `firstColumn` on equals that column, row by row.
bool ColumnsAlike(const QImage& image, int firstColumn)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = firstColumn + 1; x < image.width(); ++x) {
            if (image.pixel(x, y) != image.pixel(firstColumn, y)) {
                return false;
            }
        }
    }
    return true;
}

TEST(DefaultSkin, FrameImagesHoldEveryBandTheFrameCopies)
{
    const SkinFrameImages images = LoadFrameImages(kSkinDir);
    const FrameMetrics m = FrameMetrics::System();
    // The widest cap is 34 pixels, plus one 10-pixel tile band.
    EXPECT_GE(images.titleBar.width(), 44);
    EXPECT_GE(images.titleBar.height(), m.s);
    EXPECT_GE(images.horizontalBorder.width(), 44);
    EXPECT_GE(images.horizontalBorder.height(), m.cy);
    EXPECT_GE(images.verticalBorder.height(), 44);
    EXPECT_GE(images.verticalBorder.width(), m.cx);
    for (const QImage* button : {&images.close, &images.maximize, &images.restore, &images.minimize}) {
        EXPECT_GE(button->width(), m.s);
        EXPECT_GE(button->height(), m.s);
    }
    // The bands tile without seams: past the emblem the title bar is the same
    // in every column, and so is the horizontal border; the vertical border
    // is the same in every row but its corner rows.
    EXPECT_TRUE(ColumnsAlike(images.titleBar, 24));
    EXPECT_TRUE(ColumnsAlike(images.horizontalBorder, 0));
    const QImage rotated = images.verticalBorder.transformed(QTransform().rotate(90));
    EXPECT_TRUE(ColumnsAlike(rotated.copy(1, 0, rotated.width() - 2, rotated.height()), 0));
}

TEST(DefaultSkin, ToolbarSetsAndAboutPictureLoadWithTheirSizes)
{
    const QDir dir(kSkinDir);
    for (const char* name : {"mainmenu", "add", "delete", "start", "stop", "stopall", "resumall", "aboutbutton"}) {
        const QImage normal = LoadSkinImage(dir.filePath(QString::fromLatin1(name) + ".bmp"));
        const QImage hover = LoadSkinImage(dir.filePath(QString::fromLatin1(name) + "1.bmp"));
        ASSERT_FALSE(normal.isNull()) << name;
        ASSERT_FALSE(hover.isNull()) << name;
        EXPECT_EQ(normal.size(), hover.size()) << name;
        EXPECT_NE(normal, hover) << name;
        // The buttons stand on the windows' background.
        EXPECT_EQ(normal.pixel(0, 0), SkinFrame::kDefaultBackColor) << name;
    }
    // The about box copies a 220 x 100 block of its picture.
    EXPECT_EQ(LoadSkinImage(dir.filePath("about.bmp")).size(), QSize(220, 100));
}

TEST(DefaultSkin, MissingSkinDirectoryGivesAbsentImages)
{
    const SkinFrameImages images = LoadFrameImages(kSkinDir + "/no-such-skin");
    EXPECT_TRUE(images.titleBar.isNull());
    EXPECT_TRUE(images.verticalBorder.isNull());
}

} // namespace
