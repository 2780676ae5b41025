#pragma once

#include <cstdint>
#include <limits>
#include <string>

// The last-write time of an entry whose status could not be read.
inline constexpr std::int64_t kUnknownTime = std::numeric_limits<std::int64_t>::min();

// One entry of a folder: what a folder listing tells about it, never its
// contents. The program lists folders it can read itself, and the daemon
// answers the entries of those it cannot in the same form.
struct FolderEntry {
    std::string name;
    bool isFolder = false;
    std::uint64_t size = 0;
    std::int64_t lastWrite = kUnknownTime; // seconds since the epoch
};
