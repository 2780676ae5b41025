/*
 * Fills the item list model, between BeginFill and EndFill, either with one category of protected
 * items or with a folder's entries. A category fill translates each Windows path through the
 * DriveMap and makes a row for each item still present. It hands items found missing to the
 * removeItem source, which may shrink the list being walked. A folder fill lists the host folder
 * and falls back to the daemonEntries source when permissions stop the listing. Every row goes
 * through InsertRow, whose -1 on failure leaves the column setters with no row to fill.
 */
#include "listview/ItemListFiller.h"

#include "listview/CSortListCtrl.h"
#include "listview/ItemTexts.h"
#include "platform/DriveQueries.h"
#include "platform/PathTranslation.h"
#include "protocol/AsciiCase.h"

#include <cerrno>

namespace {

constexpr int kNameColumn = 0;
constexpr int kSizeColumn = 1;
constexpr int kTypeColumn = 2;
constexpr int kTimeColumn = 3;
constexpr int kStateColumn = 4;
// The drive layout's columns.
constexpr int kDriveTypeColumn = 1;
constexpr int kTotalSpaceColumn = 2;
constexpr int kFreeSpaceColumn = 3;

// Packs row and kind into one number: row 3 of kind k gives 30 + k. data / 10 and data % 10
// recover them while the kind stays within 0 to 9.
std::int64_t ItemDataOf(int row, int kind)
{
    return 10 * static_cast<std::int64_t>(row) + kind;
}

QString Latin1(const std::string& text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

QString Utf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Removes one backslash only: "C:\Data\" gives "C:\Data", and "C:\" gives "C:".
std::string_view WithoutTrailingBackslash(std::string_view path)
{
    if (!path.empty() && path.back() == '\\')
        path.remove_suffix(1);
    return path;
}

// The status of a Windows path; a path that has no host form cannot be
// looked at, which does not make it missing.
PathStatus StatusOfWindowsPath(const DriveMap& drives, std::string_view path, std::string* hostPath)
{
    const TranslatedPath host = ToHostPath(drives, path);
    if (!host.Ok())
        return PathStatus{EINVAL, false, 0, kUnknownTime};
    if (hostPath != nullptr)
        *hostPath = host.path;
    return StatusOf(host.path);
}

// The path RemoveItem gets: a folder with its trailing backslash, a drive
// as its root.
std::string RemovalPath(ItemCategory category, const ProtectedItem& item)
{
    // The drive letter keeps its case, so "d" gives "d:\". A folder ends in exactly one backslash
    // whether or not its path had one.
    if (IsDriveCategory(category))
        return std::string(item.Path().substr(0, 1)) + ":\\";
    if (IsFolderCategory(category))
        return std::string(WithoutTrailingBackslash(item.Path())) + '\\';
    return std::string(item.Path());
}

bool CannotBeRead(int error)
{
    // Only permission errors count here; any other listing error keeps whatever was read.
    return error == EACCES || error == EPERM;
}

} // namespace

ItemListFiller::ItemListFiller(CSortListCtrl& list, const DriveMap& drives, ItemListSources sources)
    : m_list(list), m_drives(drives), m_sources(std::move(sources))
{
}

void ItemListFiller::FillCategoryView(int category, const ItemLists& lists)
{
    ItemListModel& model = m_list.Model();
    // The model is cleared and the layout applied before the category is checked, so an invalid
    // category ends with an empty list and an unchanged m_nLayout.
    model.BeginFill();
    model.Clear();
    ApplyLayout(category);
    if (!IsValidCategory(category)) {
        model.EndFill();
        return;
    }
    const ItemCategory cat = static_cast<ItemCategory>(category);
    const ItemList& list = lists[cat];
    int row = 0;
    std::size_t index = 0;
    // index walks the item list and row counts rows made. A missing item leaves row alone and has
    // its index settled by RemoveMissing. A failed insert advances only index, so the next item
    // reuses that row number.
    while (index < list.Count()) {
        // A copy: removing a missing item moves the entries of the list.
        const ProtectedItem item = list.At(index);
        const RowOutcome outcome = AddCategoryRow(row, cat, item);
        if (outcome == RowOutcome::Missing) {
            RemoveMissing(index, list, item, RemovalPath(cat, item), cat);
            continue;
        }
        ++index;
        if (outcome == RowOutcome::Made)
            ++row;
    }
    model.EndFill();
    // All five columns are sized, the state column included.
    m_list.AutoSizeColumns(0, kListColumnCount - 1);
}

void ItemListFiller::ApplyLayout(int category)
{
    const LayoutStep step = LayoutForCategory(m_list.m_nLayout, category);
    if (step.switchColumns)
        m_list.SetColumns(LayoutShowing(step.nLayout));
    m_list.m_nLayout = step.nLayout;
}

ItemListFiller::RowOutcome ItemListFiller::AddCategoryRow(int row, ItemCategory category, const ProtectedItem& item)
{
    // The stateOf source, when set, takes the place of the state stored in the item.
    const QString state = Latin1(StateText(m_sources.stateOf ? m_sources.stateOf(category, item) : item.State()));
    // Any valid category that is neither a folder nor a file category is filled as a drive.
    if (IsFolderCategory(category))
        return AddFolderRow(row, item, state);
    if (IsFileCategory(category))
        return AddFileRow(row, item, state);
    return AddDriveRow(row, item, state);
}

ItemListFiller::RowOutcome ItemListFiller::AddFolderRow(int row, const ProtectedItem& item, const QString& state)
{
    const std::string_view path = WithoutTrailingBackslash(item.Path());
    const PathStatus status = StatusOfWindowsPath(m_drives, path, nullptr);
    if (status.Missing())
        return RowOutcome::Missing;
    const ShellFileInfo::Info& info = m_list.FileInfo().ForFolder();
    // The shown text always ends in one backslash: "C:\A" and "C:\A\" both show as "C:\A\".
    const int made = InsertRow(row, Utf8(path) + u'\\', info.iconIndex);
    ItemListModel& model = m_list.Model();
    model.SetText(made, kStateColumn, state);
    SetTimeAndSize(made, status, false);
    model.SetText(made, kTypeColumn, info.typeName);
    // The item data packs the intended row even when the insert failed and made is -1.
    model.SetItemData(made, ItemDataOf(row, KindFolder));
    return made < 0 ? RowOutcome::Failed : RowOutcome::Made;
}

ItemListFiller::RowOutcome ItemListFiller::AddFileRow(int row, const ProtectedItem& item, const QString& state)
{
    std::string hostPath;
    const PathStatus status = StatusOfWindowsPath(m_drives, item.Path(), &hostPath);
    if (status.Missing())
        return RowOutcome::Missing;
    // The icon and type are looked up by the host path when translation gave one, else by the
    // Windows path.
    const ShellFileInfo::Info& info = m_list.FileInfo().ForFile(Utf8(hostPath.empty() ? item.Path() : hostPath));
    const int made = InsertRow(row, Utf8(item.Path()), info.iconIndex);
    ItemListModel& model = m_list.Model();
    model.SetText(made, kStateColumn, state);
    SetTimeAndSize(made, status, true);
    model.SetText(made, kTypeColumn, info.typeName);
    model.SetItemData(made, ItemDataOf(row, KindFile));
    return made < 0 ? RowOutcome::Failed : RowOutcome::Made;
}

ItemListFiller::RowOutcome ItemListFiller::AddDriveRow(int row, const ProtectedItem& item, const QString& state)
{
    const char letter = item.Path().empty() ? '\0' : item.Path()[0];
    const auto root = m_drives.RootOf(letter);
    // A letter that the map has no root for is never treated as missing and still gets a row.
    if (root && StatusOfTarget(*root).Missing())
        return RowOutcome::Missing;
    const ShellFileInfo::Info& info = m_list.FileInfo().ForDrive();
    // The letter shows as stored, so "d" shows "d:\".
    const int made = InsertRow(row, QString(QLatin1Char(letter)) + QStringLiteral(":\\"), info.iconIndex);
    ItemListModel& model = m_list.Model();
    model.SetText(made, kStateColumn, state);
    model.SetText(made, kDriveTypeColumn, Latin1(DriveTypeText(GetDriveType(m_drives, letter))));
    // A drive whose space cannot be read (no medium, an offline target)
    // leaves both space columns empty.
    if (const auto space = GetDiskFreeSpace(m_drives, letter)) {
        model.SetText(made, kTotalSpaceColumn, Latin1(SpaceText(space->total)));
        model.SetSortNumber(made, kTotalSpaceColumn, space->total);
        model.SetText(made, kFreeSpaceColumn, Latin1(SpaceText(space->free)));
        model.SetSortNumber(made, kFreeSpaceColumn, space->free);
    }
    model.SetItemData(made, ItemDataOf(row, KindDrive));
    return made < 0 ? RowOutcome::Failed : RowOutcome::Made;
}

void ItemListFiller::RemoveMissing(std::size_t& index, const ItemList& list, const ProtectedItem& item,
                                   std::string_view path, ItemCategory category)
{
    // An accepted removal takes every entry with the item's path, also any
    // earlier one (kept before because the daemon refused it then).
    std::size_t matchesBefore = 0;
    // Counts the earlier entries whose path equals this one ignoring ASCII case; an accepted
    // removal takes those away too.
    for (std::size_t earlier = 0; earlier < index; ++earlier)
        if (EqualsIgnoringAsciiCase(list.At(earlier).Path(), item.Path()))
            ++matchesBefore;
    const std::size_t countBefore = list.Count();
    if (m_sources.removeItem)
        m_sources.removeItem(path, category);
    // The list is read again because removeItem may have shrunk it, and a shorter list is taken as
    // an accepted removal.
    const bool removed = list.Count() < countBefore;
    // For example, with entries A, B, a and index 2 on "a", matchesBefore is 1. The removal takes
    // A and a, so index becomes 1, the slot after B, which holds whatever followed "a" or is the
    // end. A refusal instead just steps past the entry.
    if (removed && matchesBefore <= index)
        index -= matchesBefore;
    // Refused (the entry stays), or this very entry is still here: go on
    // with the next one.
    if (!removed || (index < list.Count() && list.At(index).Path().data() == item.Path().data()))
        ++index;
}

void ItemListFiller::FillFolderView(std::string_view windowsFolder, const QString& viewState)
{
    ItemListModel& model = m_list.Model();
    model.BeginFill();
    model.Clear();
    // Row 0 is always the ".." parent row, so entries start at row 1. Its item data is the kind
    // alone, which is what 0 * 10 + kind would give.
    InsertRow(0, QStringLiteral(".."), m_list.FileInfo().ForFolder().iconIndex);
    model.SetItemData(0, KindParent);
    // A folder with no host form, or whose entries cannot be had from either source, shows only
    // the ".." row.
    if (const auto entries = EntriesOf(windowsFolder)) {
        int row = 1;
        for (const FolderEntry& entry : *entries) {
            // A name holding a backslash has no Windows form: it cannot be a row.
            if (entry.name.find('\\') != std::string::npos)
                continue;
            if (AddEntryRow(row, windowsFolder, entry, viewState))
                ++row;
        }
    }
    model.EndFill();
    // Only columns 0 to 3 are sized; the state column keeps its width.
    m_list.AutoSizeColumns(0, kTimeColumn);
}

std::optional<std::vector<FolderEntry>> ItemListFiller::EntriesOf(std::string_view windowsFolder)
{
    const TranslatedPath host = ToHostPath(m_drives, windowsFolder);
    if (!host.Ok())
        return std::nullopt;
    FolderListing listing = ListFolder(host.path);
    // Only a permission error with nothing listed turns to the daemon, and no daemonEntries source
    // means no entries. Other errors return whatever was listed, possibly nothing.
    if (CannotBeRead(listing.error) && listing.entries.empty())
        return m_sources.daemonEntries ? m_sources.daemonEntries(windowsFolder) : std::nullopt;
    return std::move(listing.entries);
}

bool ItemListFiller::AddEntryRow(int row, std::string_view windowsFolder, const FolderEntry& entry,
                                 const QString& viewState)
{
    const QString name = Utf8(entry.name);
    const ShellFileInfo::Info& info = m_list.FileInfo().ForPath(name, entry.isFolder);
    // The folder text is used as given: "C:\Data\" with the folder entry "logs" gives
    // "C:\Data\logs\".
    QString text = Utf8(windowsFolder) + name;
    if (entry.isFolder)
        text += u'\\';
    const int made = InsertRow(row, text, info.iconIndex);
    ItemListModel& model = m_list.Model();
    // Subfolders get neither size text nor a size sort number.
    if (!entry.isFolder) {
        model.SetText(made, kSizeColumn, Latin1(FileSizeText(entry.size)));
        model.SetSortNumber(made, kSizeColumn, entry.size);
    }
    model.SetText(made, kStateColumn, viewState);
    model.SetText(made, kTimeColumn, Latin1(ModifiedTimeText(entry.lastWrite)));
    model.SetText(made, kTypeColumn, info.typeName);
    model.SetItemData(made, ItemDataOf(row, entry.isFolder ? KindSubfolder : KindFile));
    return made >= 0;
}

int ItemListFiller::InsertRow(int row, const QString& text, int iconIndex)
{
    // On success the requested row comes back. A failure is reported through insertFailed for each
    // row that fails.
    if (m_list.Model().InsertRow(row, text, iconIndex))
        return row;
    if (m_sources.insertFailed)
        m_sources.insertFailed();
    // The row's columns go nowhere: no row answers to -1.
    return -1;
}

void ItemListFiller::SetTimeAndSize(int row, const PathStatus& status, bool withSize)
{
    // A failed status, such as that of an untranslatable path, leaves time and size empty.
    if (!status.Ok())
        return;
    ItemListModel& model = m_list.Model();
    model.SetText(row, kTimeColumn, Latin1(ModifiedTimeText(status.lastWrite)));
    // A path from a file category that turns out to be a folder gets its time but no size.
    if (withSize && !status.isFolder) {
        model.SetText(row, kSizeColumn, Latin1(FileSizeText(status.size)));
        model.SetSortNumber(row, kSizeColumn, status.size);
    }
}
