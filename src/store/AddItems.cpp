/*
 * Turns an add-item request into daemon requests. The path text is split according to the item
 * type, and each chosen protection is mapped to a category. Every path not already in that
 * category's list is sent with IOCTL_ADD_ITEM and appended once the daemon accepts it. Refused
 * paths are collected and returned rather than stopping the loop.
 */
#include "store/AddItems.h"

#include "protocol/ControlCodes.h"
#include "protocol/ItemRecords.h"

namespace {

constexpr int kItemFile = 1;
constexpr int kItemFolder = 2;
constexpr int kItemDrive = 3;

// "a,,b" gives "a", "" and "b"; ",a" gives "" and "a"; "a," gives "a" alone.
std::vector<std::string> SplitFileText(std::string_view text)
{
    std::vector<std::string> paths;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t comma = text.find(',', start);
        const std::size_t end = comma == std::string_view::npos ? text.size() : comma;
        paths.emplace_back(text.substr(start, end - start));
        // Moving start one past the comma means a trailing comma leaves start equal to the size,
        // so the loop ends without adding an empty piece.
        start = end + 1;
    }
    return paths;
}

// One path for one category: skipped when present, else offered to the
// daemon and kept when it takes it.
void AddOne(const std::string& path, ItemCategory category, ItemLists& lists, std::mutex& listsMutex,
            std::string_view scrambled, const SendText& send, std::vector<RefusedAdd>& refused)
{
    ItemList& list = lists[category];
    if (list.Contains(path))
        return;
    // The length check runs before send, so an over-long path is refused without reaching the
    // daemon. The list lock is taken only after the send, so the daemon is never waited on while
    // the lock is held.
    if (path.size() > kMaxPathLength || !send(IOCTL_ADD_ITEM, FormatAddRecord(path, scrambled, category))) {
        refused.push_back({path, category});
        return;
    }
    std::scoped_lock lock(listsMutex);
    list.Append(ProtectedItem(path));
}

} // namespace

ItemCategory AddCategory(int itemType, bool full)
{
    switch (itemType) {
    case kItemFile:
        return full ? FullFile : WriteFile;
    case kItemFolder:
        return full ? FullFolder : WriteFolder;
    case kItemDrive:
        return full ? FullDrive : WriteDrive;
    default:
        return NoCategory;
    }
}

std::vector<std::string> PathsToAdd(int itemType, std::string_view text)
{
    if (text.empty())
        return {};
    switch (itemType) {
    case kItemFile:
        return SplitFileText(text);
    case kItemFolder:
        return {std::string(text) + '\\'};
    case kItemDrive:
        return {std::string(text)};
    default:
        return {};
    }
}

std::vector<RefusedAdd> AddItems(const AddRequest& request, ItemLists& lists, std::mutex& listsMutex,
                                 std::string_view scrambled, const SendText& send)
{
    std::vector<RefusedAdd> refused;
    const std::vector<std::string> paths = PathsToAdd(request.itemType, request.path);
    // Write protection is handled before full protection, so when a request asks for both, each
    // path is offered twice, once per category.
    for (const bool full : {false, true}) {
        if (full ? !request.fullProtect : !request.writeProtect)
            continue;
        const ItemCategory category = AddCategory(request.itemType, full);
        for (const std::string& path : paths)
            AddOne(path, category, lists, listsMutex, scrambled, send, refused);
    }
    return refused;
}
