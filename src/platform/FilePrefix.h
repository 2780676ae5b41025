#pragma once

#include "protocol/ListFiles.h"

#include <cstddef>
#include <filesystem>

// Reads at most `limit` bytes from the start of a regular file; fewer when
// the file is shorter, none when it is missing, not a regular file or
// unreadable. The buffer is sized by the file, never by a limit the caller
// took from untrusted data, and read into without a second copy.
SharedBytes ReadFilePrefix(const std::filesystem::path& path, std::size_t limit);
