#pragma once

#include "store/ItemCategory.h"

#include <string>

// One entry of an item list: a path in the form of its kind (a file's full
// path, a folder's full path ending in a backslash, a drive's letter alone)
// and its state.
class ProtectedItem {
public:
    ProtectedItem() = default;
    explicit ProtectedItem(std::string path) : m_strPath(std::move(path)) {}
    explicit ProtectedItem(char driveLetter) : m_strPath(1, driveLetter) {}
    ProtectedItem(const ProtectedItem&) = default;
    ProtectedItem(ProtectedItem&&) noexcept = default;
    ProtectedItem& operator=(const ProtectedItem&) = default;
    ProtectedItem& operator=(ProtectedItem&&) noexcept = default;
    virtual ~ProtectedItem() = default;

    const std::string& Path() const { return m_strPath; }
    ItemState State() const { return m_nState; }

private:
    std::string m_strPath;
    ItemState m_nState = Protected;
};
