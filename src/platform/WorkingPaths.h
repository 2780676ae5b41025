#pragma once

#include <filesystem>
#include <string_view>

// Resolves a relative path written with backslashes ("..\data\8.lok") against
// the current working directory.
std::filesystem::path ResolveWorkingPath(std::string_view relativePath);
