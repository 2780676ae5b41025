#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

// One way of reading "path,password": the comma that separates them. Both
// halves may hold commas of their own, so a record can be read several ways.
struct RecordSplit {
    std::string_view path;
    std::string_view password;
};

// An item record "path,password,code" without its NUL. The code is what
// follows the last comma; the splits are the readings of the rest whose
// password is short enough to be a scrambled password and whose path is not
// too long, the most likely first (the one with the longest path, since
// commas are common in file names and rare in scrambled passwords).
struct ItemRecord {
    int code = 0;
    std::vector<RecordSplit> splits;
};

// A reading of the change-password text "current,new,".
struct PasswordChangeSplit {
    std::string_view current;
    std::string_view replacement;
};

// The text of an input buffer up to its first NUL; none without a NUL.
std::optional<std::string_view> InputText(std::span<const std::uint8_t> input);

// A password sent alone: at most 29 bytes.
std::optional<std::string_view> ParsePasswordText(std::string_view text);

// Add and remove records: the code is one digit, the category 1 to 6.
std::optional<ItemRecord> ParseItemRecord(std::string_view text);

// State records: the code is two digits, category * 10 + 0 or 1.
std::optional<ItemRecord> ParseStateRecord(std::string_view text);

// "current,new,": every reading where both forms are 1 to 29 bytes, the one
// with the fewest commas in the current form first.
std::vector<PasswordChangeSplit> ParsePasswordChange(std::string_view text);
