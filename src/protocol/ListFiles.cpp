/*
 * Writes and reads the list files of a data folder: one per category plus the size file whose six
 * counts bound how much of each is read. ReadListFiles reads the size file through the caller's
 * function, then each list file up to its count, and decodes records as views into the shared
 * buffer, so the records stay valid only while that buffer is held.
 */
#include "protocol/ListFiles.h"

#include "protocol/LittleEndian.h"

#include <algorithm>
#include <cstring>

namespace {

// Records almost always end in a NUL; counting them spares the vector its
// regrowth on big lists.
std::size_t CountNuls(std::string_view bytes)
{
    // Not memchr: the bytes of an empty file may have no buffer at all, and
    // memchr must not be handed a null pointer even for no bytes.
    return static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\0'));
}

std::vector<std::string_view> DecodePathRecords(std::string_view bytes)
{
    std::vector<std::string_view> paths;
    // One slot per NUL plus one for a last record without a NUL.
    paths.reserve(CountNuls(bytes) + 1);
    while (!bytes.empty()) {
        // A record holding no NUL within 599 bytes is cut there and the next record starts at the
        // following byte, none skipped; the last record may end at the end of the bytes without a
        // NUL.
        const std::size_t window = std::min(bytes.size(), kMaxListRecordLength);
        const void* nul = std::memchr(bytes.data(), '\0', window);
        const std::size_t length =
            nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - bytes.data()) : window;
        paths.push_back(bytes.substr(0, length));
        bytes.remove_prefix(std::min(bytes.size(), nul != nullptr ? length + 1 : length));
    }
    return paths;
}

std::vector<std::string_view> DecodeDriveRecords(std::string_view bytes)
{
    std::vector<std::string_view> letters;
    letters.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i)
        letters.push_back(bytes.substr(i, 1));
    return letters;
}

} // namespace

std::string ListFileName(ItemCategory category)
{
    return std::to_string(static_cast<int>(category)) + ".lok";
}

std::string EncodeListFile(ItemCategory category, const std::vector<std::string>& paths)
{
    std::string bytes;
    for (const auto& path : paths) {
        if (IsDriveCategory(category)) {
            // An empty drive path is written as a NUL byte, so every path still takes exactly one
            // byte.
            bytes.push_back(path.empty() ? '\0' : path[0]);
        } else {
            bytes.append(path).push_back('\0');
        }
    }
    return bytes;
}

std::string EncodeSizeFile(const ListContents& contents)
{
    std::string bytes;
    for (std::size_t i = 0; i < contents.size(); ++i)
        AppendU32(bytes, static_cast<std::uint32_t>(EncodeListFile(CategoryAt(i), contents[i]).size()));
    return bytes;
}

ListFileCounts DecodeSizeFile(std::string_view bytes)
{
    ListFileCounts counts{};
    // A short file leaves the counts it does not hold in full at 0: 10 bytes give counts 0 and 1,
    // and the other four stay 0.
    for (std::size_t i = 0; i < counts.size() && (i + 1) * 4 <= bytes.size(); ++i)
        counts[i] = static_cast<std::int32_t>(ReadU32(bytes.data() + i * 4));
    return counts;
}

std::vector<std::string_view> DecodeListFile(ItemCategory category, std::string_view bytes)
{
    return IsDriveCategory(category) ? DecodeDriveRecords(bytes) : DecodePathRecords(bytes);
}

ListFileSet ReadListFiles(const ReadFilePrefixFn& readPrefix)
{
    const SharedBytes sizeFile = readPrefix(std::string(kSizeFileName), kSizeFileLength);
    const ListFileCounts counts = DecodeSizeFile(sizeFile.View());
    ListFileSet files;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const ItemCategory category = CategoryAt(i);
        // A negative count, like a missing file, gives nothing.
        if (counts[i] > 0)
            files[i].bytes = readPrefix(ListFileName(category), static_cast<std::size_t>(counts[i]));
        files[i].paths = DecodeListFile(category, files[i].bytes.View());
    }
    return files;
}
