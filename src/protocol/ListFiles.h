#pragma once

#include "protocol/ItemCategory.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The list files of a data folder, written by the daemon and read by the
// program (and by anything else that wants the lists without asking the
// daemon):
//   1.lok .. 6.lok  one per category, named by its code: the paths in list
//                   order, a folder's or a file's followed by a NUL, a
//                   drive's as its letter alone;
//   8.lok           the size file: six little-endian 32-bit byte counts, the
//                   length of 1.lok to 6.lok in that order.
// A reader takes no more of a list file than its count, so the writer
// replaces the size file last and a reader never pairs new counts with old
// lists.

constexpr std::string_view kSizeFileName = "8.lok";
constexpr std::size_t kSizeFileLength = 4 * kCategoryCount;
// A path record without a NUL is cut after this many bytes.
constexpr std::size_t kMaxListRecordLength = 599;

// "1.lok" to "6.lok".
std::string ListFileName(ItemCategory category);

// --- The writer side ---

// The paths of the six categories, in list order.
using ListContents = std::array<std::vector<std::string>, kCategoryCount>;

// The bytes of one category's list file.
std::string EncodeListFile(ItemCategory category, const std::vector<std::string>& paths);
// The bytes of the size file for the six lists.
std::string EncodeSizeFile(const ListContents& contents);

// --- The reader side ---

using ListFileCounts = std::array<std::int32_t, kCategoryCount>;

// The counts held by the bytes of a size file; a count the bytes do not
// hold in full is 0.
ListFileCounts DecodeSizeFile(std::string_view bytes);

// The records of one list file's bytes, each a view into those bytes: path
// records end at a NUL, at the 599-byte cut or at the end of the bytes; a
// drive record is one byte.
std::vector<std::string_view> DecodeListFile(ItemCategory category, std::string_view bytes);

// Bytes read from the start of a file, in a buffer that the records decoded
// from them share.
struct SharedBytes {
    std::shared_ptr<char[]> data;
    std::size_t size = 0;
    std::string_view View() const { return {data.get(), size}; }
};

// One category's list file as read: its bytes and its records, which point
// into them.
struct ListFileRecords {
    SharedBytes bytes;
    std::vector<std::string_view> paths;
};
using ListFileSet = std::array<ListFileRecords, kCategoryCount>;

// Reads at most `limit` bytes from the start of the named file of the data
// folder: fewer when the file is shorter, none when it is missing, not a
// regular file or unreadable.
using ReadFilePrefixFn = std::function<SharedBytes(const std::string& fileName, std::size_t limit)>;

// Reads the size file, then each list file no further than its count.
// Missing or short files give what they hold and nothing more.
ListFileSet ReadListFiles(const ReadFilePrefixFn& readPrefix);
