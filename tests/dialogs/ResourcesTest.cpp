/*
 * Checks the resource layer. Bitmaps load at their expected sizes and are split into tiles. Icon
 * and cursor files are parsed into images with hot spots, and damaged files give no images. Dialog
 * templates convert from dialog units to pixels using each template's font.
 */
#include "res/DialogTemplates.h"
#include "res/ResourceIds.h"
#include "res/Resources.h"

#include <QFile>
#include <QPixmap>

#include <gtest/gtest.h>

namespace {

TEST(Resources, EveryBitmapLoadsAtItsSize)
{
    struct Case {
        int id;
        QSize size;
    };
    // Each bitmap ID with its expected pixel size; streaming the ID names the failing case.
    const Case cases[] = {
        {IDB_WRITE_PROTECT, {80, 14}}, {IDB_TREE, {100, 16}},        {IDB_DRIVE, {64, 14}},
        {IDB_FILE, {64, 14}},          {IDB_FOLDER, {64, 14}},       {IDB_FULL_PROTECT, {80, 14}},
        {IDB_CANCEL_HOVER, {80, 22}},  {IDB_CANCEL, {80, 22}},       {IDB_OK, {80, 22}},
        {IDB_OK_HOVER, {80, 22}},      {IDB_BROWSE, {18, 18}},       {IDB_DRIVE_TREE, {32, 16}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LoadBitmapResource(c.id).size(), c.size) << c.id;
    }
    // An unknown ID yields a null pixmap rather than an error.
    EXPECT_TRUE(LoadBitmapResource(999).isNull());
    // Hover and normal images differ (the drop shadow), OK and Cancel too.
    EXPECT_NE(LoadBitmapResource(IDB_OK), LoadBitmapResource(IDB_OK_HOVER));
    EXPECT_NE(LoadBitmapResource(IDB_CANCEL), LoadBitmapResource(IDB_CANCEL_HOVER));
    EXPECT_NE(LoadBitmapResource(IDB_OK), LoadBitmapResource(IDB_CANCEL));
}

TEST(Resources, TreeImagesAreSixTilesWithWhiteTransparent)
{
    // IDB_TREE is 100 pixels wide, and split into 16-pixel tiles it gives 6, so the 4-pixel
    // remainder makes no tile; white becomes transparent.
    const QList<QImage> tiles = SplitImageList(LoadBitmapResource(IDB_TREE), 16, qRgb(255, 255, 255));
    ASSERT_EQ(tiles.size(), 6);
    for (const QImage& tile : tiles) {
        EXPECT_EQ(tile.size(), QSize(16, 16));
        EXPECT_EQ(qAlpha(tile.pixel(0, 0)), 0) << "the white corner is transparent";
        EXPECT_EQ(qAlpha(tile.pixel(8, 8)), 255) << "the picture itself is not";
    }
    EXPECT_NE(tiles[3], tiles[4]) << "the selected root differs from the root";
    EXPECT_EQ(SplitImageList(LoadBitmapResource(IDB_DRIVE_TREE), 16, qRgb(255, 255, 255)).size(), 2);
}

TEST(Resources, IconAndCursorFilesAreRead)
{
    const QIcon icon = LoadProgramIcon();
    EXPECT_EQ(icon.availableSizes(), (QList<QSize>{{16, 16}, {32, 32}, {48, 48}}));
    const QCursor cursor = LoadProgramCursor();
    EXPECT_EQ(cursor.shape(), Qt::BitmapCursor);
    EXPECT_EQ(cursor.hotSpot(), QPoint(0, 0));
    QFile file(QStringLiteral(":/res/art/137-arrow.cur"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The .cur file goes through the same reader and yields one image together with its hot spot.
    const QList<IconImage> images = ReadIconFile(file.readAll());
    ASSERT_EQ(images.size(), 1);
    EXPECT_EQ(images[0].image.size(), QSize(32, 32));
    EXPECT_EQ(images[0].hotSpot, QPoint(0, 0));
    // The top-left pixel is opaque and the far corner is transparent, which shows the mask was
    // applied.
    EXPECT_EQ(qAlpha(images[0].image.pixel(0, 0)), 255) << "the tip of the arrow is at the hot spot";
    EXPECT_EQ(qAlpha(images[0].image.pixel(31, 31)), 0);
}

TEST(Resources, DamagedIconFilesGiveNoImages)
{
    QFile file(QStringLiteral(":/res/art/154-winostrel.ico"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray good = file.readAll();
    // The intact icon has three images, matching the three sizes LoadProgramIcon offers.
    EXPECT_EQ(ReadIconFile(good).size(), 3);
    // Cut to 40 bytes, the entry table runs past the end of the data, so no image is read.
    EXPECT_TRUE(ReadIconFile(good.left(40)).isEmpty()) << "entries beyond the end";
    QByteArray wrongType = good;
    // Changing the byte at index 2 to 7 must make the whole file unreadable.
    wrongType[2] = 7;
    EXPECT_TRUE(ReadIconFile(wrongType).isEmpty());
    QByteArray hugeOffset = good;
    // Damaging one entry drops only that image, so two of the three remain.
    hugeOffset[6 + 12 + 3] = 0x7F;
    EXPECT_EQ(ReadIconFile(hugeOffset).size(), 2) << "the damaged entry alone is skipped";
    EXPECT_TRUE(ReadIconFile(QByteArray()).isEmpty());
}

TEST(DialogTemplates, ConvertWithTheirFontUnits)
{
    struct Case {
        int id;
        PixelRect client;
    };
    // The expected client rectangles in pixels, converted from each template's dialog units with
    // its own font.
    const Case cases[] = {{IDD_PASSWORD, {0, 0, 258, 90}},
                          {IDD_CHANGE_PASSWORD, {0, 0, 274, 114}},
                          {IDD_ABOUT, {0, 0, 258, 166}},
                          {IDD_ADD_ITEM, {0, 0, 338, 232}},
                          {IDD_DRIVE_SELECT, {0, 0, 224, 162}},
                          {IDD_WINOSTREL_DIALOG, {0, 0, 630, 514}}};
    for (const Case& c : cases) {
        ASSERT_NE(FindDialogTemplate(c.id), nullptr) << c.id;
        EXPECT_EQ(ClientPixels(*FindDialogTemplate(c.id)), c.client) << c.id;
    }
    EXPECT_EQ(FindDialogTemplate(159), nullptr);
    const DialogTemplate& password = DialogTemplateOf(IDD_PASSWORD);
    // A control's rectangle converts with its dialog's units; an unknown control ID gives null.
    EXPECT_EQ(ControlPixels(password, *FindControlTemplate(password, IDC_PASSWORD)), (PixelRect{86, 14, 158, 24}));
    EXPECT_EQ(FindControlTemplate(password, 4242), nullptr);
    EXPECT_EQ(DialogTemplateOf(IDD_ABOUT).title, "About");
    // The main dialog's template lists nine controls.
    EXPECT_EQ(DialogTemplateOf(IDD_WINOSTREL_DIALOG).controls.size(), 9u);
}

} // namespace
