#pragma once

#include <cstdint>
#include <string>

// One open or exec of a fully protected item that the daemon denied.
struct DenialEntry {
    static constexpr std::uint32_t kUnknownUid = 0xFFFFFFFFu;

    std::int64_t time = 0; // seconds since 1970
    std::uint32_t pid = 0;
    std::uint32_t uid = kUnknownUid; // the real uid; unknown when the process was gone
    bool exec = false;               // an exec rather than an open
    std::string path;                // the host path opened
    std::string executable;          // the program that opened it; empty when unknown

    bool operator==(const DenialEntry&) const = default;
};
