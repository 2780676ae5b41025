#pragma once

#include "protocol/TamperEntry.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The answer of IOCTL_GET_TAMPERING, little-endian, at most
// kMaxQueryAnswerOutput bytes:
//
//   u64 tamperings since the daemon started (also those beyond the rate at
//   which they are recorded) | u32 records stored, then per record, newest first:
//       i64 time (seconds since 1970) | u32 pid (0 unknown) |
//       u32 real uid (0xFFFFFFFF unknown) | u8 kind | u8 outcome |
//       u64 device | u64 inode | u16 n | n bytes of path |
//       u16 n | n bytes of target | u16 n | n bytes of executable
//
// When not all stored records fit, the answer holds the newest that do.

std::vector<std::uint8_t> BeginTampering(std::uint64_t sinceStart, std::uint32_t stored);
// Appends one record; false (and nothing appended) when it would not fit.
bool AppendTampering(std::vector<std::uint8_t>& out, const TamperEntry& entry);

struct TamperingAnswer {
    std::uint64_t sinceStart = 0;
    std::uint32_t stored = 0;
    std::vector<TamperEntry> entries;  // newest first
};

// None when the bytes are not a whole, well-formed answer.
std::optional<TamperingAnswer> DecodeTampering(std::span<const std::uint8_t> bytes);
