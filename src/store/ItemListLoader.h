#pragma once

#include "store/ItemList.h"

#include <filesystem>

// Reads the list files of a data folder (see protocol/ListFiles.h) and
// appends their items to the lists. Missing or short files add what they
// hold and nothing more; the loader never reads past a file's end or its
// count. The items of one file share that file's buffer.
void LoadItemLists(const std::filesystem::path& dataFolder, ItemLists& lists);
