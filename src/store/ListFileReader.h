#pragma once

#include "store/ItemList.h"

#include <filesystem>

// Reads the size file 8.lok and the list files 1.lok to 6.lok of a folder and
// appends their items to the lists. Missing or short files add what they hold
// and nothing more; the loader never reads past a file's end or its count.
void LoadItemListsFrom(const std::filesystem::path& dataFolder, ItemLists& lists);

// The same for "..\data\" relative to the working directory.
void LoadItemLists(ItemLists& lists);
