#pragma once

#include <cstddef>
#include <cstdint>

// The six item categories: protection type times item kind. The codes are
// part of the daemon protocol, name the list files and are the item data of
// the category tree, so they never change.
enum ItemCategory : std::int32_t {
    NoCategory = 0,
    WriteFolder = 1,
    FullFolder = 2,
    WriteFile = 3,
    FullFile = 4,
    FullDrive = 5,
    WriteDrive = 6,
};

constexpr int kCategoryCount = 6;

// Tables of the six categories are indexed 0 to 5 in code order.
constexpr std::size_t CategoryIndex(ItemCategory category) { return static_cast<std::size_t>(category) - 1; }
constexpr ItemCategory CategoryAt(std::size_t index) { return static_cast<ItemCategory>(index + 1); }

constexpr bool IsValidCategory(std::int32_t value) { return value >= WriteFolder && value <= WriteDrive; }
constexpr bool IsFolderCategory(ItemCategory category) { return category == WriteFolder || category == FullFolder; }
constexpr bool IsFileCategory(ItemCategory category) { return category == WriteFile || category == FullFile; }
constexpr bool IsDriveCategory(ItemCategory category) { return category == FullDrive || category == WriteDrive; }
constexpr bool IsFullCategory(ItemCategory category)
{
    return category == FullFolder || category == FullFile || category == FullDrive;
}

// An item's state. Any value above 1 means paused wherever a state becomes a
// code or a label, so the type keeps the whole 32-bit range.
enum ItemState : std::int32_t {
    Protected = 0,
    Paused = 1,
};
