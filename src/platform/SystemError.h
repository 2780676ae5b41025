#pragma once

#include <string>

// Throws std::system_error for the current errno, with `what` saying which
// step failed ("cannot bind /run/ostrel/Ostrel.vxd").
[[noreturn]] void ThrowErrno(const std::string& what);
