#pragma once

#include "platform/UniqueFd.h"

#include <string>

// Opens an absolute path without following a symbolic link anywhere on the
// way (openat2 with RESOLVE_NO_SYMLINKS, or a walk from "/" one component at
// a time with O_NOFOLLOW on kernels without it), so that a link swapped into
// a parent folder cannot redirect the open. `flags` as for openat (O_CLOEXEC
// and O_NOFOLLOW are added). Invalid with errno set on failure (ELOOP for a
// link on the way).
UniqueFd OpenWithoutSymlinks(const std::string& path, int flags);

// The path the kernel gives for an open descriptor, empty when unknown.
std::string PathOfDescriptor(int fd);
