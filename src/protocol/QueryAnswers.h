#pragma once

#include "protocol/FolderEntry.h"
#include "protocol/ItemCategory.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The answers of the daemon's own read-only queries, IOCTL_GET_ITEM_STATES
// and IOCTL_GET_FOLDER_ENTRIES. They may be longer than the 4 KiB of the
// other codes, up to kMaxQueryAnswerOutput; integers are little-endian.
//
//   item states:    per item   u8 category | u8 state | u16 n | n bytes of path
//   folder entries: per entry  u8 kind (0 file, 1 folder) | u64 size |
//                              i64 last write (seconds since 1970) | u16 n | n bytes of name

constexpr std::uint32_t kMaxQueryAnswerOutput = 16u * 1024u * 1024u;

struct ItemStateEntry {
    ItemCategory category = NoCategory;
    ItemState state = Protected;
    std::string path;
};

// Appends one entry; false (and nothing appended) when the answer would grow
// past kMaxQueryAnswerOutput or the text is longer than a u16 can tell.
bool AppendItemState(std::vector<std::uint8_t>& out, const ItemStateEntry& entry);
bool AppendFolderEntry(std::vector<std::uint8_t>& out, const FolderEntry& entry);

// None when the bytes are not a whole, well-formed answer.
std::optional<std::vector<ItemStateEntry>> DecodeItemStates(std::span<const std::uint8_t> bytes);
std::optional<std::vector<FolderEntry>> DecodeFolderEntries(std::span<const std::uint8_t> bytes);

// The input of IOCTL_GET_FOLDER_ENTRIES: the folder in Windows form and the
// scrambled password, each followed by its NUL.
std::vector<std::uint8_t> EncodeFolderQuery(std::string_view folder, std::string_view password);
struct FolderQuery {
    std::string_view folder;
    std::string_view password;
};
std::optional<FolderQuery> DecodeFolderQuery(std::span<const std::uint8_t> input);
