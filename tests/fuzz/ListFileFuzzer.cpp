// Feeds arbitrary bytes to the list-file reader: as a whole data folder
// (the first 24 bytes the size file, the rest every list file) and as each
// list file alone. Every record must be a view into the bytes read, no list
// may be read past its count, and records written again must read back the
// same.
#include "protocol/ListFiles.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

bool Inside(std::string_view record, std::string_view bytes)
{
    return record.empty() || (record.data() >= bytes.data() && record.data() + record.size() <= bytes.data() + bytes.size());
}

void ReadAsList(ItemCategory category, std::string_view bytes)
{
    const std::vector<std::string_view> records = DecodeListFile(category, bytes);
    std::vector<std::string> paths;
    for (std::string_view record : records) {
        Check(Inside(record, bytes));
        paths.emplace_back(record);
    }
    // Written again, the records read back unchanged as long as none holds a
    // NUL, which the writer cannot carry.
    for (const std::string& path : paths)
        if (path.find('\0') != std::string::npos || path.empty() || path.size() >= kMaxListRecordLength)
            return;
    const std::string written = EncodeListFile(category, paths);
    const std::vector<std::string_view> again = DecodeListFile(category, written);
    Check(again.size() == records.size());
    for (std::size_t index = 0; index < again.size(); ++index)
        Check(again[index] == records[index]);
}

// A data folder whose size file is the first bytes and whose list files all
// hold the bytes after them.
void ReadAsFolder(std::string_view bytes)
{
    const std::string_view sizeFile = bytes.substr(0, kSizeFileLength);
    const std::string_view lists = bytes.substr(sizeFile.size());
    const ListFileSet files = ReadListFiles([&](const std::string& name, std::size_t limit) {
        const std::string_view source = name == kSizeFileName ? sizeFile : lists;
        SharedBytes read;
        read.size = std::min(limit, source.size());
        read.data = std::shared_ptr<char[]>(new char[read.size + 1]);
        std::copy_n(source.data(), read.size, read.data.get());
        return read;
    });
    const ListFileCounts counts = DecodeSizeFile(sizeFile);
    for (std::size_t index = 0; index < files.size(); ++index) {
        const ListFileRecords& file = files[index];
        Check(file.bytes.size <= static_cast<std::size_t>(std::max(counts[index], 0)));
        for (std::string_view record : file.paths)
            Check(Inside(record, file.bytes.View()));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ReadAsFolder(bytes);
    for (int category = WriteFolder; category <= WriteDrive; ++category)
        ReadAsList(static_cast<ItemCategory>(category), bytes);
    return 0;
}
