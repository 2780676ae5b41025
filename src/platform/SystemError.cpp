/*
 * Throws errno as std::system_error, so it must run before any other call can change errno.
 */
#include "platform/SystemError.h"

#include <cerrno>
#include <system_error>

void ThrowErrno(const std::string& what)
{
    throw std::system_error(errno, std::generic_category(), what);
}
