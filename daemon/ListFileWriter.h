#pragma once

#include "store/ItemCategory.h"

#include <array>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

// The paths of the six categories, in list order.
using ListContents = std::array<std::vector<std::string>, kCategoryCount>;

// The bytes of list file N: paths each followed by a NUL for folders and
// files, one letter per drive.
std::string EncodeListFile(ItemCategory category, const std::vector<std::string>& paths);

// The bytes of the size file 8.lok: six little-endian 32-bit byte counts.
std::string EncodeSizeFile(const ListContents& contents);

// Writes 1.lok to 6.lok and 8.lok into the data folder, readable by all.
// Each file is replaced atomically (temporary file, fsync, rename) and the
// size file comes last, so a reader never pairs new counts with old lists.
// Throws std::system_error when a write fails.
class ListFileWriter {
public:
    explicit ListFileWriter(std::filesystem::path folder);

    void WriteAll(const ListContents& contents);
    // Only the changed lists and the size file: the others hold the same bytes.
    void WriteChanged(const ListContents& contents, const std::set<ItemCategory>& changed);

private:
    void WriteList(const ListContents& contents, ItemCategory category);
    void ReplaceFile(const std::string& name, const std::string& bytes);
    void SyncFolder();

    std::filesystem::path m_folder;
};
