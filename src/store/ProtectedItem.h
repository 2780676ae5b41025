#pragma once

#include "protocol/ItemCategory.h"

#include <memory>
#include <string_view>

// One entry of an item list: a path in the form of its kind (a file's full
// path, a folder's full path ending in a backslash, a drive's letter alone)
// and its state. The path is immutable and its bytes are shared between
// copies; the items loaded from one list file share that file's buffer, so
// loading a big list costs no allocation per path.
class ProtectedItem {
public:
    ProtectedItem() = default;
    explicit ProtectedItem(std::string_view path);
    explicit ProtectedItem(char driveLetter) : ProtectedItem(std::string_view(&driveLetter, 1)) {}
    // An item whose path lies inside a buffer that the item keeps alive.
    ProtectedItem(std::shared_ptr<const char[]> buffer, std::string_view path)
        : m_buffer(std::move(buffer)), m_path(path)
    {
    }
    ProtectedItem(const ProtectedItem&) = default;
    ProtectedItem(ProtectedItem&&) noexcept = default;
    ProtectedItem& operator=(const ProtectedItem&) = default;
    ProtectedItem& operator=(ProtectedItem&&) noexcept = default;
    virtual ~ProtectedItem() = default;

    std::string_view Path() const { return m_path; }
    ItemState State() const { return m_nState; }
    void SetState(ItemState state) { m_nState = state; }

private:
    std::shared_ptr<const char[]> m_buffer;
    std::string_view m_path;
    ItemState m_nState = Protected;
};
