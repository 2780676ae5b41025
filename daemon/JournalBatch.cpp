/*
 * Packs one item's journal entries into a single byte string and reads them back.
 * EncodeJournalBatch sizes the output first, then appends each entry's fields in a fixed order.
 * DecodeJournalBatch reads that same order back and stops at the first entry that does not fit,
 * keeping the entries before it.
 */
#include "daemon/JournalBatch.h"

#include "protocol/LittleEndian.h"

namespace {

// Reads `bytes` bytes at `at` and moves past them; false when too few are left.
bool TakeLittleEndian(std::string_view in, std::size_t& at, std::size_t bytes, std::uint64_t& value)
{
    // at never passes in.size() here, since it only moves past bytes already checked, so the
    // subtraction cannot wrap.
    if (in.size() - at < bytes)
        return false;
    value = ReadLittleEndian(in.data() + at, bytes);
    at += bytes;
    return true;
}

} // namespace

std::string EncodeJournalBatch(std::span<const JournalEntry> entries)
{
    std::size_t size = 0;
    for (const JournalEntry& entry : entries)
        size += 24 + entry.path.size();
    std::string out;
    out.reserve(size);
    for (const JournalEntry& entry : entries) {
        AppendLittleEndian(out, entry.key.device, 8);
        AppendLittleEndian(out, entry.key.inode, 8);
        AppendLittleEndian(out, entry.flags, 4);
        AppendLittleEndian(out, entry.path.size(), 4);
        out += entry.path;
    }
    return out;
}

std::vector<JournalEntry> DecodeJournalBatch(std::int64_t item, std::string_view bytes, bool* damaged)
{
    if (damaged != nullptr)
        *damaged = false;
    std::vector<JournalEntry> entries;
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::uint64_t device = 0, inode = 0, flags = 0, length = 0;
        if (!TakeLittleEndian(bytes, at, 8, device) || !TakeLittleEndian(bytes, at, 8, inode) ||
            !TakeLittleEndian(bytes, at, 4, flags) || !TakeLittleEndian(bytes, at, 4, length) ||
            bytes.size() - at < length) {
            if (damaged != nullptr)
                *damaged = true;
            break;
        }
        JournalEntry entry;
        entry.item = item;
        entry.key = InodeKey{static_cast<dev_t>(device), static_cast<ino_t>(inode)};
        entry.flags = static_cast<unsigned int>(flags);
        entry.path.assign(bytes.substr(at, length));
        at += length;
        entries.push_back(std::move(entry));
    }
    return entries;
}
