/*
 * Builds an item that owns a fresh shared copy of the path bytes; an empty path allocates nothing.
 */
#include "store/ProtectedItem.h"

#include <algorithm>

ProtectedItem::ProtectedItem(std::string_view path)
{
    if (path.empty())
        return;
    auto buffer = std::make_shared_for_overwrite<char[]>(path.size());
    std::copy(path.begin(), path.end(), buffer.get());
    m_path = std::string_view(buffer.get(), path.size());
    m_buffer = std::move(buffer);
}
