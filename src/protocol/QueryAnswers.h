#pragma once

#include "protocol/DenialEntry.h"
#include "protocol/FolderEntry.h"
#include "protocol/ItemCategory.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The answers of the daemon's own read-only queries, IOCTL_GET_ITEM_STATES,
// IOCTL_GET_FOLDER_ENTRIES and IOCTL_GET_DENIALS. They may be longer than the
// 4 KiB of the other codes, up to kMaxQueryAnswerOutput; integers are
// little-endian.
//
//   item states:    per item   u8 category | u8 state | u16 n | n bytes of path
//   folder entries: per entry  u8 kind (0 file, 1 folder) | u64 size |
//                              i64 last write (seconds since 1970) | u16 n | n bytes of name
//   denials:        u64 denials since the daemon started (each one, also those
//                   beyond the rate at which they are recorded) | u32 records
//                   stored, then per record, newest first:
//                              i64 time (seconds since 1970) | u32 pid |
//                              u32 real uid (0xFFFFFFFF unknown) | u8 kind (0 open, 1 exec) |
//                              u16 n | n bytes of path | u16 n | n bytes of executable
//                   The daemon stores at most its bound of records (10,000);
//                   when they do not all fit into kMaxQueryAnswerOutput the
//                   answer holds the newest that do, so fewer records than
//                   "stored" tells that older ones were left out.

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

bool AppendDenial(std::vector<std::uint8_t>& out, const DenialEntry& entry);

// The start of a denials answer, before its records.
std::vector<std::uint8_t> BeginDenials(std::uint64_t deniedSinceStart, std::uint32_t stored);
struct DenialsAnswer {
    std::uint64_t deniedSinceStart = 0;
    std::uint32_t stored = 0;
    std::vector<DenialEntry> entries; // newest first
};

// None when the bytes are not a whole, well-formed answer.
std::optional<std::vector<ItemStateEntry>> DecodeItemStates(std::span<const std::uint8_t> bytes);
std::optional<std::vector<FolderEntry>> DecodeFolderEntries(std::span<const std::uint8_t> bytes);
std::optional<DenialsAnswer> DecodeDenials(std::span<const std::uint8_t> bytes);

// The input of IOCTL_GET_FOLDER_ENTRIES: the folder in Windows form and the
// scrambled password, each followed by its NUL.
std::vector<std::uint8_t> EncodeFolderQuery(std::string_view folder, std::string_view password);
struct FolderQuery {
    std::string_view folder;
    std::string_view password;
};
std::optional<FolderQuery> DecodeFolderQuery(std::span<const std::uint8_t> input);
