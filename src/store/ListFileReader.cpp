#include "store/ListFileReader.h"

#include "platform/WorkingPaths.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A record without a NUL is cut after this many bytes.
constexpr std::size_t kMaxRecordBytes = 599;

class FileHandle {
public:
    explicit FileHandle(const std::filesystem::path& path) : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int Fd() const { return m_fd; }

private:
    int m_fd;
};

// Reads at most `limit` bytes from the start of the file; fewer when the file
// is shorter or unreadable. The buffer never grows beyond what the file holds.
std::string ReadPrefix(const std::filesystem::path& path, std::int64_t limit)
{
    std::string bytes;
    if (limit <= 0)
        return bytes;
    FileHandle file(path);
    if (file.Fd() < 0)
        return bytes;
    struct stat info {};
    if (::fstat(file.Fd(), &info) == 0 && S_ISREG(info.st_mode))
        bytes.reserve(static_cast<std::size_t>(std::min<std::int64_t>(limit, info.st_size)));
    std::array<char, 65536> chunk{};
    while (static_cast<std::int64_t>(bytes.size()) < limit) {
        const auto wanted = std::min<std::int64_t>(limit - static_cast<std::int64_t>(bytes.size()),
                                                   static_cast<std::int64_t>(chunk.size()));
        const ssize_t got = ::read(file.Fd(), chunk.data(), static_cast<std::size_t>(wanted));
        if (got <= 0)
            break;
        bytes.append(chunk.data(), static_cast<std::size_t>(got));
    }
    return bytes;
}

std::array<std::int32_t, kCategoryCount> ReadCounts(const std::filesystem::path& sizeFile)
{
    std::array<std::int32_t, kCategoryCount> counts{};
    const std::string bytes = ReadPrefix(sizeFile, sizeof(counts));
    for (std::size_t i = 0; i < counts.size() && (i + 1) * 4 <= bytes.size(); ++i) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + i * 4);
        const std::uint32_t value = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
        counts[i] = static_cast<std::int32_t>(value);
    }
    return counts;
}

// Path records back to back, each ended by a NUL, by the 599-byte cut or by
// the end of the counted bytes.
void ParsePathRecords(std::string_view bytes, ItemList& list)
{
    list.Reserve(list.Count() + static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\0')) + 1);
    while (!bytes.empty()) {
        const std::size_t window = std::min(bytes.size(), kMaxRecordBytes);
        const void* nul = std::memchr(bytes.data(), '\0', window);
        if (nul != nullptr) {
            const auto length = static_cast<std::size_t>(static_cast<const char*>(nul) - bytes.data());
            list.Append(ProtectedItem(std::string(bytes.substr(0, length))));
            bytes.remove_prefix(length + 1);
        } else {
            list.Append(ProtectedItem(std::string(bytes.substr(0, window))));
            bytes.remove_prefix(window);
        }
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
        const std::string bytes = ReadPrefix(ListFile(dataFolder, category), counts[static_cast<std::size_t>(n - 1)]);
        if (IsDriveCategory(category))
            ParseDriveRecords(bytes, lists[category]);
        else
            ParsePathRecords(bytes, lists[category]);
    }
}

void LoadItemLists(ItemLists& lists)
{
    LoadItemListsFrom(ResolveWorkingPath("..\\data"), lists);
}
