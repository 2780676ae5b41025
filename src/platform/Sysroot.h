#pragma once

#include <filesystem>

// The root under which the product keeps its machine-wide files: "/", or the
// value of OSTREL_SYSROOT, which lets tests run instances side by side.
std::filesystem::path Sysroot();

// A path below the sysroot, given without its leading slash ("run/ostrel").
std::filesystem::path SysrootPath(const std::filesystem::path& relative);
