#pragma once

#include "daemon/enforce/EnforcementJournal.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The journal entries of one item stored as one value, so that the store
// writes one row per batch of changes rather than one per inode. Each entry
// is the device, the inode (8 bytes each), the flags and the path's length
// (4 bytes each), little-endian, then the path's bytes.
std::string EncodeJournalBatch(std::span<const JournalEntry> entries);

// The entries of a batch stored for `item`; a damaged value gives the
// entries before the damage, and sets `damaged` when given.
std::vector<JournalEntry> DecodeJournalBatch(std::int64_t item, std::string_view bytes, bool* damaged = nullptr);
