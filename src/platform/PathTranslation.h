#pragma once

#include "platform/DriveMap.h"

#include <string>
#include <string_view>

// The outcome of a translation: the translated path, or why there is none.
struct TranslatedPath {
    std::string path;
    std::string error;
    bool Ok() const { return error.empty(); }
};

constexpr std::size_t kMaxWindowsPathLength = 259;

// "C:\DATA\REPORT.DOC", "C:\DATA\", "D:\" and the bare letter "D" become host
// paths below the drive's root. A trailing backslash stays a trailing slash.
// Relative paths, unknown drives, "." and ".." parts, names holding a slash
// and paths longer than 259 bytes are refused.
TranslatedPath ToHostPath(const DriveMap& drives, std::string_view windowsPath);

// An absolute host path becomes the drive whose root is its longest prefix,
// with "/" turned into "\". Names holding a backslash, and paths on no drive,
// cannot be represented.
TranslatedPath ToWindowsPath(const DriveMap& drives, std::string_view hostPath);
