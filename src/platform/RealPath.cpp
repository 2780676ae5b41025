/*
 * Resolves a path with the C library's realpath into a PATH_MAX buffer, then copies the result
 * out.
 */
#include "platform/RealPath.h"

#include <climits>
#include <cstdlib>

std::optional<std::string> RealPath(const std::string& path)
{
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr)
        return std::nullopt;
    return std::string(resolved);
}
