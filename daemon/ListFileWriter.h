#pragma once

#include "protocol/ItemCategory.h"
#include "protocol/ListFiles.h"

#include <filesystem>
#include <set>
#include <string>

// Writes the list files (their format is protocol/ListFiles.h) into the data
// folder, readable by all. Each file is replaced atomically (temporary file,
// fsync, rename) and the size file comes last, so a reader never pairs new
// counts with old lists. Throws std::system_error when a write fails.
class ListFileWriter {
public:
    explicit ListFileWriter(std::filesystem::path folder);

    void WriteAll(const ListContents& contents);
    // Only the changed lists and the size file: the others hold the same bytes.
    void WriteChanged(const ListContents& contents, const std::set<ItemCategory>& changed);

private:
    void WriteList(const ListContents& contents, ItemCategory category);
    void WriteSizeFile(const ListContents& contents);
    void ReplaceFile(const std::string& name, const std::string& bytes);
    void SyncFolder();

    std::filesystem::path m_folder;
};
