#pragma once

#include <optional>
#include <string>

// The absolute path with every symbolic link, "." and ".." resolved
// (realpath); none when some part of it does not exist or cannot be read.
std::optional<std::string> RealPath(const std::string& path);
