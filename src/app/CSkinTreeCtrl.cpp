/*
 * Fills and reads the category tree from a fixed table. Each entry names its parent by table
 * index, so the insertion loop can hang every item under one it has already made, and it stores
 * the item's category as its user data. SelectedCategory reads that data back and gives 0 when no
 * item is current.
 */
#include "app/CSkinTreeCtrl.h"

#include "protocol/ItemCategory.h"

#include <QHeaderView>

#include <array>

namespace {

// A parent index must point to an earlier entry, because the loop looks it up among the items it
// has already created.
struct TreeItem {
    const char* text;
    int parent; // index of the parent in this table, -1 for the root level
    int image;
    int selectedImage;
    ItemCategory data;
};

// The nine items of the category tree, appended in this order.
constexpr TreeItem kTreeItems[] = {
    {"WinOstrel", -1, 3, 4, NoCategory},
    {"Full Protected", 0, 0, 1, NoCategory},
    {"Write Protected", 0, 0, 1, NoCategory},
    {"File", 1, 2, 2, FullFile},
    {"Forlder", 1, 0, 1, FullFolder},
    {"Drive", 1, 5, 5, FullDrive},
    {"File", 2, 2, 2, WriteFile},
    {"Forlder", 2, 0, 1, WriteFolder},
    {"Drive", 2, 5, 5, WriteDrive},
};

// Both states of a tree item's image from the tiles.
QIcon TreeIcon(const QList<QIcon>& images, int normal, int selected)
{
    QIcon icon;
    // An index beyond the supplied tiles leaves that state without a pixmap instead of failing, so
    // an empty image list gives every item an empty icon.
    if (normal < images.size())
        icon.addPixmap(images[normal].pixmap(16, 16), QIcon::Normal);
    if (selected < images.size())
        icon.addPixmap(images[selected].pixmap(16, 16), QIcon::Selected);
    return icon;
}

} // namespace

CSkinTreeCtrl::CSkinTreeCtrl(QWidget* parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setColumnCount(1);
}

void CSkinTreeCtrl::SetSkinCursor(const QCursor& cursor)
{
    m_hCursor = cursor;
    setCursor(cursor);
    // The viewport gets the cursor too, because the rows are drawn on it and its own cursor would
    // otherwise show over them.
    viewport()->setCursor(cursor);
}

void CSkinTreeCtrl::InsertCategoryItems(const QList<QIcon>& images)
{
    clear();
    std::array<QTreeWidgetItem*, std::size(kTreeItems)> items{};
    for (std::size_t index = 0; index < std::size(kTreeItems); ++index) {
        const TreeItem& entry = kTreeItems[index];
        QTreeWidgetItem* item = entry.parent < 0 ? new QTreeWidgetItem(this)
                                                 : new QTreeWidgetItem(items[static_cast<std::size_t>(entry.parent)]);
        item->setText(0, QString::fromLatin1(entry.text));
        item->setIcon(0, TreeIcon(images, entry.image, entry.selectedImage));
        // The category is stored as a plain int under Qt::UserRole. The root and the two
        // protection-type items carry NoCategory there.
        item->setData(0, Qt::UserRole, static_cast<int>(entry.data));
        items[index] = item;
    }
    // The root becomes current, so SelectedCategory gives the root's data right after filling.
    setCurrentItem(items[0]);
}

int CSkinTreeCtrl::SelectedCategory() const
{
    const QTreeWidgetItem* item = currentItem();
    return item != nullptr ? item->data(0, Qt::UserRole).toInt() : 0;
}
