#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// What the tamper guard saw under a write-protected item.
enum class TamperKind : std::uint8_t {
    Write = 0,       // a file was written
    Attributes = 1,  // mode, owner, times or links changed
    Create = 2,      // something new appeared in a protected folder
    Delete = 3,      // a name was removed from a protected folder
    Rename = 4,      // an inode was renamed or moved
    Cleared = 5,     // the sweep found the immutable flag cleared, nothing else changed
    Missing = 6,     // the sweep found an inode gone that no event told of
};
constexpr std::uint8_t kLastTamperKind = 6;

// What the guard could do about it.
enum class TamperOutcome : std::uint8_t {
    Restored = 0,  // the immutable flag is back on the inode
    Added = 1,     // a new inode was made immutable and recorded as the item's
    Lost = 2,      // the inode is gone: nothing to put the flag back on
    Failed = 3,    // the flag could not be put back
};
constexpr std::uint8_t kLastTamperOutcome = 3;

// One tampering with a write-protected item, as the daemon records it.
struct TamperEntry {
    static constexpr std::uint32_t kUnknownUid = 0xFFFFFFFFu;

    std::int64_t time = 0;  // seconds since 1970
    std::uint32_t pid = 0;  // 0 when no event named the process (the sweep)
    std::uint32_t uid = kUnknownUid;
    TamperKind kind = TamperKind::Write;
    TamperOutcome outcome = TamperOutcome::Restored;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::string path;        // where the inode was
    std::string target;      // where it went, for a rename; else empty
    std::string executable;  // the program that did it; empty when unknown

    bool operator==(const TamperEntry&) const = default;
};

constexpr std::string_view TamperKindName(TamperKind kind)
{
    switch (kind) {
    case TamperKind::Write: return "write";
    case TamperKind::Attributes: return "attributes";
    case TamperKind::Create: return "create";
    case TamperKind::Delete: return "delete";
    case TamperKind::Rename: return "rename";
    case TamperKind::Cleared: return "flag-cleared";
    case TamperKind::Missing: return "missing";
    }
    return "unknown";
}

constexpr std::string_view TamperOutcomeName(TamperOutcome outcome)
{
    switch (outcome) {
    case TamperOutcome::Restored: return "restored";
    case TamperOutcome::Added: return "added";
    case TamperOutcome::Lost: return "lost";
    case TamperOutcome::Failed: return "failed";
    }
    return "unknown";
}
