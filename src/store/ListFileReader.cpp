#include "store/ListFileReader.h"

#include "platform/UniqueFd.h"
#include "platform/WorkingPaths.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A record without a NUL is cut after this many bytes.
constexpr std::size_t kMaxRecordBytes = 599;

// The bytes read from the start of a file, in a buffer the items made from
// them share.
struct FileBytes {
    std::shared_ptr<char[]> data;
    std::size_t size = 0;
    std::string_view View() const { return {data.get(), size}; }
};

// Reads at most `limit` bytes from the start of the file; fewer when the file
// is shorter or unreadable. The buffer is sized by the file, never by a count
// the file itself may overstate, and read into without a second copy.
FileBytes ReadPrefix(const std::filesystem::path& path, std::int64_t limit)
{
    FileBytes bytes;
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (limit <= 0 || file.Get() < 0 || ::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        return bytes;
    const auto capacity = static_cast<std::size_t>(std::min<std::int64_t>(limit, info.st_size));
    bytes.data = std::make_shared_for_overwrite<char[]>(capacity);
    while (bytes.size < capacity) {
        const ssize_t got = ::read(file.Get(), bytes.data.get() + bytes.size, capacity - bytes.size);
        if (got <= 0)
            break;
        bytes.size += static_cast<std::size_t>(got);
    }
    return bytes;
}

std::array<std::int32_t, kCategoryCount> ReadCounts(const std::filesystem::path& sizeFile)
{
    std::array<std::int32_t, kCategoryCount> counts{};
    const FileBytes bytes = ReadPrefix(sizeFile, sizeof(counts));
    for (std::size_t i = 0; i < counts.size() && (i + 1) * 4 <= bytes.size; ++i) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data.get() + i * 4);
        const std::uint32_t value = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
        counts[i] = static_cast<std::int32_t>(value);
    }
    return counts;
}

// Path records back to back, each ended by a NUL, by the 599-byte cut or by
// the end of the counted bytes.
std::size_t CountNuls(std::string_view bytes)
{
    std::size_t count = 0;
    for (const char *p = bytes.data(), *end = p + bytes.size();
         (p = static_cast<const char*>(std::memchr(p, '\0', static_cast<std::size_t>(end - p)))) != nullptr; ++p)
        ++count;
    return count;
}

void ParsePathRecords(const FileBytes& file, ItemList& list)
{
    std::string_view bytes = file.View();
    // Records almost always end in a NUL; counting them spares the list its regrowth.
    list.Reserve(list.Count() + CountNuls(bytes) + 1);
    while (!bytes.empty()) {
        const std::size_t window = std::min(bytes.size(), kMaxRecordBytes);
        const void* nul = std::memchr(bytes.data(), '\0', window);
        const std::size_t length =
            nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - bytes.data()) : window;
        list.Append(ProtectedItem(file.data, bytes.substr(0, length)));
        bytes.remove_prefix(std::min(bytes.size(), nul != nullptr ? length + 1 : length));
    }
}

void ParseDriveRecords(std::string_view bytes, ItemList& list)
{
    list.Reserve(list.Count() + bytes.size());
    for (char letter : bytes)
        list.Append(ProtectedItem(letter));
}

std::filesystem::path ListFile(const std::filesystem::path& dataFolder, ItemCategory category)
{
    return dataFolder / (std::to_string(static_cast<int>(category)) + ".lok");
}

} // namespace

void LoadItemListsFrom(const std::filesystem::path& dataFolder, ItemLists& lists)
{
    const auto counts = ReadCounts(dataFolder / "8.lok");
    for (int n = 1; n <= kCategoryCount; ++n) {
        const auto category = static_cast<ItemCategory>(n);
        const FileBytes bytes = ReadPrefix(ListFile(dataFolder, category), counts[static_cast<std::size_t>(n - 1)]);
        if (IsDriveCategory(category))
            ParseDriveRecords(bytes.View(), lists[category]);
        else
            ParsePathRecords(bytes, lists[category]);
    }
}

void LoadItemLists(ItemLists& lists)
{
    LoadItemListsFrom(ResolveWorkingPath("..\\data"), lists);
}
