/*
 * Checks the list files: one file per category, named after its code plus ".lok", holding
 * NUL-ended paths, or single letters with no terminator for drives. A size file, "8.lok", holds
 * six little-endian 32-bit byte counts in category order. ReadListFiles reads the size file first,
 * then asks for each non-empty list file with its count as the limit. It returns string_views that
 * point into the shared buffer each file was read into. MemoryFolder feeds that reader from a map
 * and records each request. The LittleEndian helpers are checked here too.
 */
#include "protocol/ListFiles.h"
#include "protocol/LittleEndian.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace std::string_literals;

// A data folder in memory, read the way a reader reads files: at most
// `limit` bytes from the start, nothing for a missing file. Records which
// files were asked for and with what limit.
class MemoryFolder {
public:
    void Put(const std::string& name, std::string bytes) { m_files[name] = std::move(bytes); }

    // The callback copies at most limit bytes into a new shared buffer. For an unknown name it
    // returns an empty SharedBytes.
    ListFileSet Read()
    {
        return ReadListFiles([this](const std::string& name, std::size_t limit) {
            m_reads.emplace_back(name, limit);
            SharedBytes bytes;
            const auto found = m_files.find(name);
            if (found == m_files.end())
                return bytes;
            bytes.size = std::min(limit, found->second.size());
            // The buffer is left uninitialised because copy_n fills every byte of it.
            bytes.data = std::make_shared_for_overwrite<char[]>(bytes.size);
            std::copy_n(found->second.data(), bytes.size, bytes.data.get());
            return bytes;
        });
    }

    // Public so that tests can check which files were asked for, in what order and with what
    // limit.
    std::vector<std::pair<std::string, std::size_t>> m_reads;

private:
    std::map<std::string, std::string> m_files;
};

// Copies the views into owned strings so they can be compared with the expected vectors.
std::vector<std::string> Strings(const std::vector<std::string_view>& views)
{
    return {views.begin(), views.end()};
}

TEST(ListFiles, NamesAreTheCategoryCodesAndTheSizeFileIsEight)
{
    EXPECT_EQ(ListFileName(WriteFolder), "1.lok");
    EXPECT_EQ(ListFileName(FullFile), "4.lok");
    EXPECT_EQ(ListFileName(WriteDrive), "6.lok");
    EXPECT_EQ(kSizeFileName, "8.lok");
}

TEST(ListFiles, EncodingIsNulEndedPathsLettersAndLittleEndianCounts)
{
    EXPECT_EQ(EncodeListFile(WriteFolder, {"C:\\A\\", "D:\\B\\"}), "C:\\A\\\0D:\\B\\\0"s);
    EXPECT_EQ(EncodeListFile(FullFile, {}), "");
    // A drive is its letter alone; an empty drive path still takes a byte.
    EXPECT_EQ(EncodeListFile(FullDrive, {"E", "", "G"}), "E\0G"s);

    // Each count takes four bytes in category order, so FullFolder's count fills bytes 4 to 7 and
    // WriteDrive's single letter gives 1 in bytes 20 to 23.
    ListContents contents;
    contents[CategoryIndex(FullFolder)].assign(300, "C:\\X\\");
    contents[CategoryIndex(WriteDrive)] = {"H"};
    // 300 records of 6 bytes: 1800 = 0x708.
    EXPECT_EQ(EncodeSizeFile(contents),
              "\0\0\0\0\x08\x07\0\0\0\0\0\0\0\0\0\0\0\0\0\0\x01\0\0\0"s);
}

TEST(ListFiles, WhatTheWriterEncodesTheReaderReadsBack)
{
    ListContents contents;
    contents[CategoryIndex(WriteFolder)] = {"C:\\DATA\\", "c:\\data\\more\\"};
    contents[CategoryIndex(FullFolder)] = {"D:\\caf\xC3\xA9\\"};
    contents[CategoryIndex(WriteFile)] = {"C:\\REPORT.DOC", "C:\\a,b.txt"};
    // An empty FullFile list gives a zero count, so its file is never requested.
    contents[CategoryIndex(FullFile)] = {};
    contents[CategoryIndex(FullDrive)] = {"E", "F"};
    contents[CategoryIndex(WriteDrive)] = {"G"};

    MemoryFolder folder;
    for (std::size_t i = 0; i < contents.size(); ++i)
        folder.Put(ListFileName(CategoryAt(i)), EncodeListFile(CategoryAt(i), contents[i]));
    folder.Put("8.lok", EncodeSizeFile(contents));

    const ListFileSet files = folder.Read();
    for (std::size_t i = 0; i < contents.size(); ++i)
        EXPECT_EQ(Strings(files[i].paths), contents[i]) << ListFileName(CategoryAt(i));
    // The size file is read first; an empty list file is not read at all.
    ASSERT_FALSE(folder.m_reads.empty());
    // The size file is asked for with limit 24: six counts of four bytes each.
    EXPECT_EQ(folder.m_reads.front(), (std::pair<std::string, std::size_t>("8.lok", 24)));
    // Six reads: the size file plus the five non-empty list files.
    EXPECT_EQ(folder.m_reads.size(), 6u);
}

TEST(ListFiles, ReaderStopsAtTheCountsAndTheRecordCut)
{
    struct Case {
        const char* what;
        std::string sizeFile;
        std::string listFile; // 3.lok
        std::vector<std::string> paths;
    };
    const std::string longPath(700, 'x');
    // Builds a size file in which only the third count, WriteFile's, is set.
    const auto counts = [](std::uint32_t third) {
        std::string bytes;
        for (const std::uint32_t count : {0u, 0u, third, 0u, 0u, 0u})
            AppendU32(bytes, count);
        return bytes;
    };
    // Count 8 covers "C:\A" plus its NUL and three more bytes, so the cut tail is kept as "C:\".
    // Counts of 1000 and 0xFFFFFFFF, and a 10-byte size file that ends inside the third count,
    // check how the reader handles counts beyond the file, negative counts and short size files.
    // Without a NUL, a record is cut at 599 bytes and the rest forms the next record.
    const Case cases[] = {
        {"count cuts the last record", counts(8), "C:\\A\0C:\\BCD\0"s, {"C:\\A", "C:\\"}},
        {"count beyond the file", counts(1000), "C:\\A\0"s, {"C:\\A"}},
        {"negative count", counts(0xFFFFFFFF), "C:\\A\0"s, {}},
        {"size file too short for the third count", counts(8).substr(0, 10), "C:\\A\0"s, {}},
        {"no NUL within 599 bytes", counts(700), longPath, {longPath.substr(0, 599), longPath.substr(599)}},
        {"empty records stay", counts(3), "\0\0\0"s, {"", "", ""}},
    };
    for (const Case& c : cases) {
        MemoryFolder folder;
        folder.Put("8.lok", c.sizeFile);
        folder.Put("3.lok", c.listFile);
        const ListFileSet files = folder.Read();
        EXPECT_EQ(Strings(files[CategoryIndex(WriteFile)].paths), c.paths) << c.what;
    }
}

TEST(ListFiles, RecordsShareTheBytesTheyWereReadFrom)
{
    MemoryFolder folder;
    // Only the fifth count, FullDrive's, is set to 3: one byte for each letter.
    folder.Put("8.lok", "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\x03\0\0\0\0\0\0\0"s);
    folder.Put("5.lok", "DEF");
    const ListFileSet files = folder.Read();
    const ListFileRecords& drives = files[CategoryIndex(FullDrive)];
    EXPECT_EQ(Strings(drives.paths), (std::vector<std::string>{"D", "E", "F"}));
    // Every view lies inside drives.bytes, so the buffer must be kept alive for as long as the
    // paths are used.
    for (const std::string_view letter : drives.paths) {
        EXPECT_GE(letter.data(), drives.bytes.data.get());
        EXPECT_LT(letter.data(), drives.bytes.data.get() + drives.bytes.size);
    }
}

TEST(LittleEndian, LeastSignificantByteFirstAtEveryWidth)
{
    struct Case {
        std::uint64_t value;
        std::size_t bytes;
        std::string encoded;
    };
    // At width 1, 0x1FF keeps only its low byte, 0xFF.
    const Case cases[] = {
        {0x12345678, 4, "\x78\x56\x34\x12"},
        {0xFFFFFFFF, 4, "\xFF\xFF\xFF\xFF"},
        {0x0102030405060708, 8, "\x08\x07\x06\x05\x04\x03\x02\x01"},
        {0x1FF, 1, "\xFF"},
        {0, 4, "\0\0\0\0"s},
    };
    for (const Case& c : cases) {
        std::string text;
        AppendLittleEndian(text, c.value, c.bytes);
        EXPECT_EQ(text, c.encoded) << c.value;
        std::vector<std::uint8_t> bytes;
        AppendLittleEndian(bytes, c.value, c.bytes);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.encoded) << c.value;
        // The expected read value is the low bytes of the input. Width 8 takes a full mask because
        // shifting by 64 bits would be undefined.
        const std::uint64_t mask = c.bytes == 8 ? ~0ull : (1ull << (8 * c.bytes)) - 1;
        EXPECT_EQ(ReadLittleEndian(c.encoded.data(), c.bytes), c.value & mask) << c.value;
    }
    std::vector<std::uint8_t> frame;
    // 994 is 0x3E2, so the bytes are E2 03 00 00.
    AppendU32(frame, 994);
    EXPECT_EQ(frame, (std::vector<std::uint8_t>{0xE2, 0x03, 0, 0}));
    EXPECT_EQ(ReadU32(frame.data()), 994u);
}

} // namespace
