/*
 * Appends each list file's items to the list of its category, and every item points into that
 * file's shared byte buffer instead of holding its own copy.
 */
#include "store/ItemListLoader.h"

#include "platform/FilePrefix.h"
#include "protocol/ListFiles.h"

void LoadItemLists(const std::filesystem::path& dataFolder, ItemLists& lists)
{
    const ListFileSet files = ReadListFiles(
        [&dataFolder](const std::string& name, std::size_t limit) { return ReadFilePrefix(dataFolder / name, limit); });
    for (std::size_t i = 0; i < files.size(); ++i) {
        ItemList& list = lists[CategoryAt(i)];
        list.Reserve(list.Count() + files[i].paths.size());
        for (const std::string_view path : files[i].paths)
            list.Append(ProtectedItem(files[i].bytes.data, path));
    }
}
