/*
 * Tests the sorting list control and the filler that puts rows into it, either from the item lists
 * of one category or from the entries of one folder. The fixture maps drive D to a temporary
 * folder and drive M to a folder that does not exist. Callbacks stand in for the rest of the
 * program: they answer each item's state, record each removal and insert failure, and play the
 * daemon. The tests cover layout switches, row texts and item data, the removal of vanished items,
 * unreadable folders, sorting, failed inserts, column widths, cursors and file types.
 */
#include "listview/CSkinHeaderCtrl.h"
#include "support/RootSuite.h"
#include "listview/CSortListCtrl.h"
#include "listview/ItemListFiller.h"
#include "listview/ItemTexts.h"
#include "platform/DriveQueries.h"
#include "support/TempFolder.h"
#include "support/UnprivilegedScope.h"

#include <QFontMetrics>
#include <QTest>

#include <utime.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

void SetLastWrite(const std::filesystem::path& path, std::int64_t seconds)
{
    // Sets both the access time and the modification time to the same second.
    const struct utimbuf times{static_cast<time_t>(seconds), static_cast<time_t>(seconds)};
    ::utime(path.c_str(), &times);
}

std::string Str(const QString& text)
{
    return text.toStdString();
}

// A list, its filler and the program's side of the fill: the item lists,
// the states, and a record of every removal and failed insertion.
class ListViewTest : public ::testing::Test {
protected:
    // The members are declared in the order their initialisers need: the folder before the drive
    // map, and the list and the map before the filler. D maps to an existing folder; M maps to one
    // that is never made.
    ListViewTest()
        : m_drives({{'D', m_folder / "d"}, {'M', m_folder / "missing-drive"}}),
          m_filler(m_list, m_drives, Sources())
    {
        std::filesystem::create_directories(m_folder / "d");
        m_list.resize(800, 400);
    }

    // Each callback captures this and reads the fixture's members only when it is called. So a
    // test may change the paused set, the daemon's answer or its agreement after the filler has
    // been built.
    ItemListSources Sources()
    {
        ItemListSources sources;
        // An item is paused exactly when its path is in m_paused; every other item is protected.
        sources.stateOf = [this](ItemCategory, const ProtectedItem& item) {
            return m_paused.count(std::string(item.Path())) != 0 ? Paused : Protected;
        };
        sources.removeItem = [this](std::string_view path, ItemCategory category) {
            m_removed.emplace_back(path);
            // When the daemon agrees, the item really leaves its list. A drive is reported as
            // "M:\", and the three-character check turns that back into "M", the form the drive
            // lists hold.
            if (m_bDaemonAgrees)
                m_lists[category].RemoveAll(path.size() == 3 && path[1] == ':' ? path.substr(0, 1) : path);
        };
        // Records each folder asked about. A nullopt answer stands for a daemon that cannot list
        // the folder.
        sources.daemonEntries = [this](std::string_view folder) -> std::optional<std::vector<FolderEntry>> {
            m_daemonAsked.emplace_back(folder);
            return m_daemonEntries;
        };
        // Counts each row the list would not take; the tests compare this count with the rows that
        // failed.
        sources.insertFailed = [this] { ++m_nInsertFailed; };
        return sources;
    }

    void Add(ItemCategory category, const char* path) { m_lists[category].Append(ProtectedItem(path)); }

    std::vector<std::string> Column(int column) const
    {
        std::vector<std::string> texts;
        for (int row = 0; row < m_list.Model().RowCount(); ++row)
            texts.push_back(Str(m_list.Model().Text(row, column)));
        return texts;
    }

    // Each row's item data. In the expectations it is ten times the row plus a kind: 0 for a
    // drive, 1 for a folder item, 2 for a file, 3 for a folder entry and 4 for the parent row.
    std::vector<std::int64_t> ItemData() const
    {
        std::vector<std::int64_t> data;
        for (int row = 0; row < m_list.Model().RowCount(); ++row)
            data.push_back(m_list.Model().ItemData(row));
        return data;
    }

    std::vector<std::string> Headers() const
    {
        std::vector<std::string> titles;
        for (int column = 0; column < kListColumnCount; ++column)
            titles.push_back(Str(m_list.Model().headerData(column, Qt::Horizontal).toString()));
        return titles;
    }

    TempFolder m_folder;
    DriveMap m_drives;
    ItemLists m_lists;
    CSortListCtrl m_list;
    ItemListFiller m_filler;
    std::set<std::string> m_paused;
    std::vector<std::string> m_removed;
    std::vector<std::string> m_daemonAsked;
    std::optional<std::vector<FolderEntry>> m_daemonEntries;
    bool m_bDaemonAgrees = true;
    int m_nInsertFailed = 0;
};

const std::vector<std::string> kFileHeaders{"Name", "Size", "Type", "Modified Time", "State"};
const std::vector<std::string> kDriveHeaders{"Name", "Type", "Total Space", "Free Space", "State"};

TEST_F(ListViewTest, ReportModeControlStartsInTheFileLayout)
{
    EXPECT_FALSE(m_list.rootIsDecorated());
    EXPECT_TRUE(m_list.uniformRowHeights());
    EXPECT_TRUE(m_list.allColumnsShowFocus());
    EXPECT_EQ(m_list.selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(m_list.header(), &m_list.Header());
    EXPECT_EQ(Headers(), kFileHeaders);
    for (int column = 0; column < kListColumnCount; ++column)
        EXPECT_EQ(m_list.columnWidth(column), kInitialColumnWidth) << column;
    // Layout 0 is a file layout. A sort column of -1 and a selected row of -1 mean no sort and no
    // selection.
    EXPECT_EQ(m_list.m_nLayout, 0);
    EXPECT_EQ(m_list.m_nSortColumn, -1);
    EXPECT_EQ(m_list.SelectedRow(), -1);
    EXPECT_EQ(m_list.Model().headerData(1, Qt::Horizontal, Qt::TextAlignmentRole).toInt(),
              (Qt::AlignRight | Qt::AlignVCenter).toInt());
    // Switching to the drive columns renames the headers, changes the alignment to the drive
    // table's (Total Space is left-aligned) and sets every width back to the initial one.
    m_list.SetColumns(ColumnLayout::Drive);
    EXPECT_EQ(Headers(), kDriveHeaders);
    EXPECT_EQ(m_list.Model().headerData(2, Qt::Horizontal, Qt::TextAlignmentRole).toInt(),
              (Qt::AlignLeft | Qt::AlignVCenter).toInt());
    for (int column = 0; column < kListColumnCount; ++column)
        EXPECT_EQ(m_list.columnWidth(column), kInitialColumnWidth) << column;
}

TEST_F(ListViewTest, CategoryViewsSwitchTheColumnsAndOtherNodesEmptyTheList)
{
    Add(WriteDrive, "D");
    Add(WriteFolder, "D:\\");
    struct Step {
        int category;
        const std::vector<std::string>* headers;
        int nLayout;
        int rows;
    };
    // Layouts follow the category: WriteFolder gives 1, FullFile 4, FullDrive 5 and WriteDrive 6.
    // NoCategory keeps the headers and the layout of the step before it, but it empties the list.
    const Step steps[] = {{WriteDrive, &kDriveHeaders, 6, 1}, {WriteFolder, &kFileHeaders, 1, 1},
                          {FullFile, &kFileHeaders, 4, 0},    {FullDrive, &kDriveHeaders, 5, 0},
                          {NoCategory, &kDriveHeaders, 5, 0}, {WriteDrive, &kDriveHeaders, 6, 1},
                          {NoCategory, &kDriveHeaders, 6, 0}};
    for (const Step& step : steps) {
        m_filler.FillCategoryView(step.category, m_lists);
        EXPECT_EQ(Headers(), *step.headers) << "category " << step.category;
        EXPECT_EQ(m_list.m_nLayout, step.nLayout) << "category " << step.category;
        EXPECT_EQ(m_list.Model().RowCount(), step.rows) << "category " << step.category;
        // The view's own model must report the same row count as the list's model.
        EXPECT_EQ(m_list.model()->rowCount(), step.rows) << "category " << step.category;
    }
}

TEST_F(ListViewTest, CategoryViewRowsCarryTextsStatesAndItemData)
{
    WriteBytes(m_folder / "d/DATA/X.DOC", std::string(1234, 'x'));
    WriteBytes(m_folder / "d/DATA/BIG.ISO", "");
    ::truncate((m_folder / "d/DATA/BIG.ISO").c_str(), 3'000'000'000);
    std::filesystem::create_directories(m_folder / "d/OTHER");
    SetLastWrite(m_folder / "d/DATA/X.DOC", 1028471400);
    Add(WriteFolder, "D:\\DATA\\");
    Add(WriteFolder, "D:\\OTHER\\");
    Add(WriteFile, "D:\\DATA\\X.DOC");
    Add(WriteFile, "D:\\DATA\\BIG.ISO");
    Add(FullDrive, "D");
    // Q has no place in the drive map, so its type is "No root dir" and its space cells are empty.
    // It is still listed and never removed.
    Add(FullDrive, "Q"); // no such drive in the map: shown, not removed
    m_paused = {"D:\\OTHER\\", "D:\\DATA\\BIG.ISO", "Q"};

    m_filler.FillCategoryView(WriteFolder, m_lists);
    EXPECT_EQ(Column(0), (std::vector<std::string>{"D:\\DATA\\", "D:\\OTHER\\"}));
    EXPECT_EQ(Column(1), (std::vector<std::string>{"", ""}));
    EXPECT_EQ(Column(4), (std::vector<std::string>{"Protected", "Pause"}));
    // Row 0 and row 1 of a folder category give 1 and 11.
    EXPECT_EQ(ItemData(), (std::vector<std::int64_t>{1, 11}));
    EXPECT_FALSE(m_list.Model().Text(0, 2).isEmpty());
    EXPECT_FALSE(m_list.Model().Text(0, 3).isEmpty());
    // Folder rows leave the Size cell empty but show a type and a time.
    EXPECT_EQ(m_list.Model().IconIndex(0), m_list.FileInfo().ForFolder().iconIndex);

    m_filler.FillCategoryView(WriteFile, m_lists);
    EXPECT_EQ(Column(0), (std::vector<std::string>{"D:\\DATA\\X.DOC", "D:\\DATA\\BIG.ISO"}));
    EXPECT_EQ(Column(1), (std::vector<std::string>{"1 KB", "3 GB"}));
    EXPECT_EQ(Column(3)[0], ModifiedTimeText(1028471400));
    EXPECT_EQ(Column(4), (std::vector<std::string>{"Protected", "Pause"}));
    EXPECT_EQ(ItemData(), (std::vector<std::int64_t>{2, 12}));

    m_filler.FillCategoryView(FullDrive, m_lists);
    EXPECT_EQ(Column(0), (std::vector<std::string>{"D:\\", "Q:\\"}));
    // Column 2 holds the total space and column 3 the free space; Q has neither.
    EXPECT_EQ(Column(1), (std::vector<std::string>{DriveTypeText(GetDriveType(m_drives, 'D')), "No root dir"}));
    const auto space = GetDiskFreeSpace(m_drives, 'D');
    ASSERT_TRUE(space);
    EXPECT_EQ(Column(2), (std::vector<std::string>{SpaceText(space->total), ""}));
    EXPECT_FALSE(Column(3)[0].empty());
    EXPECT_EQ(Column(3)[1], "");
    EXPECT_EQ(Column(4), (std::vector<std::string>{"Protected", "Pause"}));
    EXPECT_EQ(ItemData(), (std::vector<std::int64_t>{0, 10}));
    EXPECT_EQ(m_list.Model().IconIndex(0), m_list.FileInfo().ForDrive().iconIndex);
    EXPECT_TRUE(m_removed.empty());
}

TEST_F(ListViewTest, VanishedItemsAreRemovedAndTheWalkGoesOnWithTheNextEntry)
{
    std::filesystem::create_directories(m_folder / "d/A");
    std::filesystem::create_directories(m_folder / "d/B");
    WriteBytes(m_folder / "d/FILE.TXT", "x");
    // The folder list holds both spellings of GONE, a path that runs through a file, and LAST,
    // which does not exist.
    for (const char* path : {"D:\\GONE\\", "D:\\A\\", "D:\\gone\\", "D:\\B\\", "D:\\FILE.TXT\\X\\", "D:\\LAST\\"})
        Add(WriteFolder, path);
    Add(WriteFile, "D:\\GONE.TXT");
    Add(WriteFile, "D:\\FILE.TXT");
    Add(WriteDrive, "M");
    Add(WriteDrive, "D");

    m_filler.FillCategoryView(WriteFolder, m_lists);
    EXPECT_EQ(Column(0), (std::vector<std::string>{"D:\\A\\", "D:\\B\\"}));
    EXPECT_EQ(ItemData(), (std::vector<std::int64_t>{1, 11}));
    // Both spellings of GONE went with one removal; a path below a file does
    // not exist either.
    EXPECT_EQ(m_removed, (std::vector<std::string>{"D:\\GONE\\", "D:\\FILE.TXT\\X\\", "D:\\LAST\\"}));
    EXPECT_EQ(m_lists[WriteFolder].Count(), 2u);

    m_removed.clear();
    m_filler.FillCategoryView(WriteFile, m_lists);
    EXPECT_EQ(Column(0), (std::vector<std::string>{"D:\\FILE.TXT"}));
    EXPECT_EQ(m_removed, (std::vector<std::string>{"D:\\GONE.TXT"}));

    m_removed.clear();
    m_filler.FillCategoryView(WriteDrive, m_lists);
    EXPECT_EQ(Column(0), (std::vector<std::string>{"D:\\"}));
    EXPECT_EQ(ItemData(), (std::vector<std::int64_t>{0}));
    // The missing drive M is reported with its root form.
    EXPECT_EQ(m_removed, (std::vector<std::string>{"M:\\"}));
    EXPECT_EQ(m_lists[WriteDrive].Count(), 1u);
}

TEST_F(ListViewTest, RefusedRemovalsKeepTheEntriesWithoutRows)
{
    std::filesystem::create_directories(m_folder / "d/A");
    for (const char* path : {"D:\\GONE\\", "D:\\A\\", "D:\\GONE\\"})
        Add(FullFolder, path);
    // Without the daemon's agreement, each duplicate GONE is reported on its own, all three
    // entries stay in the list, and only A gets a row.
    m_bDaemonAgrees = false;
    m_filler.FillCategoryView(FullFolder, m_lists);
    EXPECT_EQ(Column(0), (std::vector<std::string>{"D:\\A\\"}));
    EXPECT_EQ(ItemData(), (std::vector<std::int64_t>{1}));
    EXPECT_EQ(m_removed, (std::vector<std::string>{"D:\\GONE\\", "D:\\GONE\\"}));
    EXPECT_EQ(m_lists[FullFolder].Count(), 3u);
}

// A folder that the desktop user may not search, made for one test.
class UnreadableTest : public ListViewTest {
protected:
    // The temporary folder and d are opened to others so that the unprivileged user can reach
    // LOCKED. LOCKED itself gets no permissions.
    void SetUp() override
    {
        std::filesystem::permissions(m_folder.Path(), std::filesystem::perms(0755));
        std::filesystem::permissions(m_folder / "d", std::filesystem::perms(0755));
        WriteBytes(m_folder / "d/LOCKED/INNER/F.TXT", "x");
        std::filesystem::permissions(m_folder / "d/LOCKED/INNER", std::filesystem::perms(0755));
        std::filesystem::permissions(m_folder / "d/LOCKED", std::filesystem::perms::none);
        // Set only after the lock, so that TearDown restores permissions only when the lock was
        // made.
        m_bLocked = true;
    }
    void TearDown() override
    {
        // Owner permissions come back so that the temporary folder can be removed.
        if (m_bLocked)
            std::filesystem::permissions(m_folder / "d/LOCKED", std::filesystem::perms::owner_all);
    }

    bool m_bLocked = false;
};

TEST_F(UnreadableTest, ItemsThatCannotBeLookedAtStayProtectedAndShown)
{
    Add(WriteFolder, "D:\\LOCKED\\INNER\\");
    Add(WriteFolder, "D:\\GONE\\");
    Add(WriteFolder, "D:\\LOCKED\\");
    Add(FullFile, "D:\\LOCKED\\INNER\\F.TXT");
    UnprivilegedScope scope;
    // Skipped when the scope's user can still search LOCKED, since nothing would then be
    // unreadable.
    if (!UnprivilegedScope::CannotSearch(m_folder / "d/LOCKED"))
        OSTREL_SKIP_WITHOUT(UnprivilegedScope::kSkipReason);

    m_filler.FillCategoryView(WriteFolder, m_lists);
    EXPECT_EQ(Column(0), (std::vector<std::string>{"D:\\LOCKED\\INNER\\", "D:\\LOCKED\\"}));
    // INNER cannot be looked at, so it is kept and shown with no time. Only GONE, which really
    // does not exist, is removed.
    EXPECT_EQ(Column(3)[0], ""); // its time cannot be read
    EXPECT_FALSE(Column(3)[1].empty());
    EXPECT_EQ(m_removed, (std::vector<std::string>{"D:\\GONE\\"}));

    m_filler.FillCategoryView(FullFile, m_lists);
    EXPECT_EQ(Column(0), (std::vector<std::string>{"D:\\LOCKED\\INNER\\F.TXT"}));
    // A file below the locked folder is shown with an empty size and is not removed.
    EXPECT_EQ(Column(1), (std::vector<std::string>{""}));
    EXPECT_EQ(ItemData(), (std::vector<std::int64_t>{2}));
    EXPECT_EQ(m_removed.size(), 1u);
}

TEST_F(UnreadableTest, FoldersTheProgramCannotReadAreListedByTheDaemon)
{
    UnprivilegedScope scope;
    if (!UnprivilegedScope::CannotSearch(m_folder / "d/LOCKED"))
        OSTREL_SKIP_WITHOUT(UnprivilegedScope::kSkipReason);

    // With no answer from the daemon, only the parent row is shown.
    m_filler.FillFolderView("D:\\LOCKED\\", QStringLiteral("Protected"));
    EXPECT_EQ(Column(0), (std::vector<std::string>{".."}));
    EXPECT_EQ(m_daemonAsked, (std::vector<std::string>{"D:\\LOCKED\\"}));

    // One folder entry and one 2500-byte file; the file shows as 2 KB.
    m_daemonEntries = std::vector<FolderEntry>{{"INNER", true, 0, 1028471400}, {"notes.txt", false, 2500, 1028471400}};
    m_filler.FillFolderView("D:\\LOCKED\\", QStringLiteral("Pause"));
    EXPECT_EQ(Column(0), (std::vector<std::string>{"..", "D:\\LOCKED\\INNER\\", "D:\\LOCKED\\notes.txt"}));
    EXPECT_EQ(Column(1), (std::vector<std::string>{"", "", "2 KB"}));
    EXPECT_EQ(Column(3), (std::vector<std::string>{"", ModifiedTimeText(1028471400), ModifiedTimeText(1028471400)}));
    // Entries take the state text passed to the fill; the parent row has no state and no time.
    EXPECT_EQ(Column(4), (std::vector<std::string>{"", "Pause", "Pause"}));
    EXPECT_EQ(ItemData(), (std::vector<std::int64_t>{4, 13, 22}));
}

TEST_F(ListViewTest, FolderViewListsEntriesInTheFileSystemsOrder)
{
    WriteBytes(m_folder / "d/DATA/report.txt", std::string(1500, 'r'));
    WriteBytes(m_folder / "d/DATA/z.bin", "");
    WriteBytes(m_folder / "d/DATA/SUB/inner.txt", "i");
    WriteBytes(m_folder / "d/DATA/back\\slash", "b");
    std::filesystem::create_directories(m_folder / "d/DATA/EMPTY");
    const std::int64_t columnWidth = m_list.columnWidth(4);

    m_filler.FillFolderView("D:\\DATA\\", QStringLiteral("Protected"));
    std::vector<std::string> expected{".."};
    std::vector<std::int64_t> expectedData{4};
    // The expected rows follow the order in which ListFolder returns the entries, not any sorted
    // order.
    for (const FolderEntry& entry : ListFolder(m_folder / "d/DATA").entries) {
        if (entry.name.find('\\') != std::string::npos)
            continue;
        expected.push_back("D:\\DATA\\" + entry.name + (entry.isFolder ? "\\" : ""));
        expectedData.push_back(10 * static_cast<std::int64_t>(expectedData.size()) + (entry.isFolder ? 3 : 2));
    }
    EXPECT_EQ(Column(0), expected);
    EXPECT_EQ(ItemData(), expectedData);
    // The parent row, EMPTY, SUB, report.txt and z.bin; the back\slash file is left out.
    EXPECT_EQ(Column(0).size(), 5u);
    for (int row = 1; row < m_list.Model().RowCount(); ++row) {
        EXPECT_EQ(Str(m_list.Model().Text(row, 4)), "Protected");
        const bool isFile = expectedData[static_cast<std::size_t>(row)] % 10 == 2;
        // Files always show a size, even the empty z.bin (0 Bytes), while folders show none.
        EXPECT_EQ(m_list.Model().Text(row, 1).isEmpty(), !isFile) << row;
    }
    EXPECT_EQ(Str(m_list.Model().Text(0, 4)), "");
    EXPECT_EQ(m_list.Model().IconIndex(0), m_list.FileInfo().ForFolder().iconIndex);
    // Filling a folder view leaves the State column at the width it had before.
    EXPECT_EQ(m_list.columnWidth(4), columnWidth);
    EXPECT_TRUE(m_daemonAsked.empty());

    // Down one level, and a folder that is gone: ".." alone, no daemon.
    m_filler.FillFolderView("D:\\DATA\\SUB\\", QStringLiteral("Pause"));
    EXPECT_EQ(Column(0), (std::vector<std::string>{"..", "D:\\DATA\\SUB\\inner.txt"}));
    EXPECT_EQ(ItemData(), (std::vector<std::int64_t>{4, 12}));
    // A folder that does not exist shows the parent row alone and does not fall back to the
    // daemon.
    m_filler.FillFolderView("D:\\NOWHERE\\", QStringLiteral("Pause"));
    EXPECT_EQ(Column(0), (std::vector<std::string>{".."}));
    EXPECT_TRUE(m_daemonAsked.empty());
    EXPECT_EQ(m_list.m_nLayout, 0); // a folder view leaves the layout
}

TEST_F(ListViewTest, HeaderClicksSortSizesAsNumbersWithTheParentOnTop)
{
    WriteBytes(m_folder / "d/DATA/nine.txt", std::string(9, 'n'));
    WriteBytes(m_folder / "d/DATA/Ten-k.txt", std::string(10000, 't'));
    WriteBytes(m_folder / "d/DATA/two-m.txt", std::string(2000000, 'm'));
    WriteBytes(m_folder / "d/DATA/also-ten-k.txt", std::string(10400, 'a'));
    std::filesystem::create_directories(m_folder / "d/DATA/Folder");
    m_filler.FillFolderView("D:\\DATA\\", QStringLiteral("Protected"));
    m_list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_list));
    const std::vector<std::string> names = Column(0);
    m_list.SelectRow(static_cast<int>(std::find(names.begin(), names.end(), "D:\\DATA\\nine.txt") - names.begin()));
    const QString selected = m_list.Model().Text(m_list.SelectedRow(), 0);

    // A real click on the Size header, then on it again.
    QHeaderView& header = m_list.Header();
    // The middle of the Size section, where a click sorts instead of starting a resize.
    const QPoint sizeHeader(header.sectionViewportPosition(1) + header.sectionSize(1) / 2, header.height() / 2);
    struct Click {
        int column;
        bool ascending;
        std::vector<std::string> names;
    };
    // Ten-k (10000) and also-ten-k (10400) both read 10 KB, yet they swap places when the order
    // flips, so sizes sort by number. The folder, having no size, comes first when ascending.
    // Names sort without regard to case. The parent row stays on top every time.
    const Click clicks[] = {
        {1, true, {"..", "D:\\DATA\\Folder\\", "D:\\DATA\\nine.txt", "D:\\DATA\\Ten-k.txt", "D:\\DATA\\also-ten-k.txt",
                   "D:\\DATA\\two-m.txt"}},
        {1, false, {"..", "D:\\DATA\\two-m.txt", "D:\\DATA\\also-ten-k.txt", "D:\\DATA\\Ten-k.txt",
                    "D:\\DATA\\nine.txt", "D:\\DATA\\Folder\\"}},
        {0, true, {"..", "D:\\DATA\\also-ten-k.txt", "D:\\DATA\\Folder\\", "D:\\DATA\\nine.txt", "D:\\DATA\\Ten-k.txt",
                   "D:\\DATA\\two-m.txt"}},
        {0, false, {"..", "D:\\DATA\\two-m.txt", "D:\\DATA\\Ten-k.txt", "D:\\DATA\\nine.txt", "D:\\DATA\\Folder\\",
                    "D:\\DATA\\also-ten-k.txt"}},
        {0, true, {"..", "D:\\DATA\\also-ten-k.txt", "D:\\DATA\\Folder\\", "D:\\DATA\\nine.txt", "D:\\DATA\\Ten-k.txt",
                   "D:\\DATA\\two-m.txt"}},
    };
    bool first = true;
    for (const Click& click : clicks) {
        // Only the first sort comes from a real mouse click; the rest call the click handler
        // directly.
        if (first)
            QTest::mouseClick(header.viewport(), Qt::LeftButton, {}, sizeHeader);
        else
            m_list.OnColumnClick(click.column);
        first = false;
        EXPECT_EQ(m_list.m_nSortColumn, click.column);
        EXPECT_EQ(m_list.m_bSortAscending != 0, click.ascending);
        EXPECT_EQ(Column(0), click.names) << "column " << click.column << (click.ascending ? " up" : " down");
        // Item data stays with its row; the selection follows it.
        EXPECT_EQ(m_list.Model().ItemData(0), 4);
        EXPECT_EQ(m_list.Model().Text(m_list.SelectedRow(), 0), selected);
    }
}

TEST_F(ListViewTest, SortingIsStableAndSpacesSortAsNumbers)
{
    ItemListModel& model = m_list.Model();
    const struct {
        const char* name;
        std::uint64_t total;
    } rows[] = {{"A:\\", 22011707392ull}, {"B:\\", 4294967296ull}, {"C:\\", 1049600}, {"D:\\", 4294967296ull}};
    for (int row = 0; row < 4; ++row) {
        ASSERT_TRUE(model.AppendRow(QString::fromLatin1(rows[row].name), -1));
        model.SetText(row, 2, QString::fromStdString(SpaceText(rows[row].total)));
        model.SetSortNumber(row, 2, rows[row].total);
        model.SetItemData(row, 10 * row);
    }
    m_list.SortByColumn(2, true);
    EXPECT_EQ(Column(0), (std::vector<std::string>{"C:\\", "B:\\", "D:\\", "A:\\"}));
    m_list.SortByColumn(2, false);
    // B and D have equal totals and keep their insertion order in both directions.
    EXPECT_EQ(Column(0), (std::vector<std::string>{"A:\\", "B:\\", "D:\\", "C:\\"}));
    // D carries item data 30 and now sits at row 2. Item data that no row holds gives -1.
    EXPECT_EQ(model.FindByItemData(30), 2);
    EXPECT_EQ(model.FindByItemData(7), -1);
}

TEST_F(ListViewTest, RowsThatCannotBeInsertedAreToldAndTheFillGoesOn)
{
    for (const char* name : {"A", "B", "C"}) {
        WriteBytes(m_folder / "d" / name, "x");
        Add(WriteFile, (std::string("D:\\") + name).c_str());
    }
    m_list.Model().SetMaxRows(2);
    // With room for only two rows, the third file fails. It is counted but not removed.
    m_filler.FillCategoryView(WriteFile, m_lists);
    EXPECT_EQ(m_nInsertFailed, 1);
    EXPECT_EQ(Column(0), (std::vector<std::string>{"D:\\A", "D:\\B"}));
    EXPECT_TRUE(m_removed.empty());

    m_filler.FillFolderView("D:\\", QStringLiteral("Protected"));
    // The folder view tries the parent row and the three files; the two that do not fit are
    // counted, bringing the total to 3.
    EXPECT_EQ(m_nInsertFailed, 3);
    EXPECT_EQ(m_list.Model().RowCount(), 2);
    // Inserting past the end and setting text on a missing row both fail instead of adding rows.
    EXPECT_FALSE(m_list.Model().InsertRow(5, QStringLiteral("x"), -1));
    EXPECT_FALSE(m_list.Model().SetText(9, 0, QStringLiteral("x")));
}

TEST_F(ListViewTest, ColumnsFitTheWiderOfHeaderAndContents)
{
    const std::string longName(60, 'L');
    WriteBytes(m_folder / "d" / longName, "x");
    Add(WriteFile, ("D:\\" + longName).c_str());
    m_filler.FillCategoryView(WriteFile, m_lists);
    const QFontMetrics metrics(m_list.font());
    EXPECT_GE(m_list.columnWidth(0), metrics.horizontalAdvance(QString::fromStdString("D:\\" + longName)));
    // An empty category leaves each column at its header's size hint.
    m_filler.FillCategoryView(FullFile, m_lists);
    for (int column = 0; column < kListColumnCount; ++column)
        EXPECT_EQ(m_list.columnWidth(column), m_list.Header().sectionSizeHint(column)) << column;
}

TEST_F(ListViewTest, TheCursorSetOnTheListStaysOnItAndItsHeader)
{
    const QCursor cursor(Qt::CrossCursor);
    m_list.SetSkinCursor(cursor);
    QHeaderView& header = m_list.Header();
    const std::vector<QWidget*> widgets{&m_list, m_list.viewport(), &header, header.viewport()};
    for (QWidget* widget : widgets)
        EXPECT_EQ(widget->cursor().shape(), Qt::CrossCursor);
    // What the header does over a section edge, and after it.
    header.setCursor(Qt::SplitHCursor);
    header.viewport()->setCursor(Qt::SplitHCursor);
    m_list.viewport()->unsetCursor();
    for (QWidget* widget : widgets)
        EXPECT_EQ(widget->cursor().shape(), Qt::CrossCursor);
    EXPECT_EQ(m_list.m_hCursor.shape(), Qt::CrossCursor);
    EXPECT_EQ(m_list.Header().SkinCursor().shape(), Qt::CrossCursor);
}

TEST_F(ListViewTest, TypesComeFromNamesAndAreShared)
{
    ShellFileInfo& info = m_list.FileInfo();
    const ShellFileInfo::Info& text = info.ForFile(QStringLiteral("/no/such/folder/a.txt"));
    const int textIcon = text.iconIndex;
    EXPECT_FALSE(text.typeName.isEmpty());
    // Types come from the file name alone, and the extension ignores case. A .png file gets a
    // different icon.
    EXPECT_EQ(info.ForFile(QStringLiteral("b.TXT")).iconIndex, textIcon);
    EXPECT_NE(info.ForFile(QStringLiteral("c.png")).iconIndex, textIcon);
    // A path marked as a folder gets the folder icon, whatever its name.
    EXPECT_EQ(info.ForPath(QStringLiteral("x.txt"), true).iconIndex, info.ForFolder().iconIndex);
    EXPECT_NE(info.ForDrive().iconIndex, info.ForFolder().iconIndex);
    const qsizetype images = info.ImageList().size();
    // Asking again for a known type must reuse its image instead of adding one.
    for (int repeat = 0; repeat < 100; ++repeat)
        info.ForFile(QStringLiteral("again.txt"));
    EXPECT_EQ(info.ImageList().size(), images);
    for (int index = 0; index < images; ++index)
        EXPECT_FALSE(info.ImageList().at(index).isNull()) << index;
}

} // namespace
