#pragma once

#include "protocol/ItemCategory.h"

#include <string>
#include <string_view>

// The three text records in which an item travels to the daemon:
// "path,password,code". Nothing is quoted or escaped; the password may itself
// hold commas. The caller sends the NUL after the text.

constexpr std::size_t kMaxPathLength = 259;
constexpr std::size_t kMaxScrambledLength = 29;
// 259 + 1 + 29 + 1 + 2 characters.
constexpr std::size_t kMaxRecordLength = kMaxPathLength + 1 + kMaxScrambledLength + 1 + 2;

// category * 10 + state, where any state above 1 counts as 1.
int MakeStateCode(ItemCategory category, ItemState state);

std::string FormatAddRecord(std::string_view path, std::string_view password, ItemCategory category);
// A three-character path (a drive root such as D:\) is cut to its letter, so a
// drive is always removed by its letter.
std::string FormatRemoveRecord(std::string_view path, std::string_view password, ItemCategory category);
std::string FormatStateRecord(std::string_view path, std::string_view password, ItemCategory category,
                              ItemState state);

// The path a remove record names: the path cut as FormatRemoveRecord cuts it.
std::string_view RemoveRecordPath(std::string_view path);
