/*
 * Turns backslashes into slashes and joins the result onto the process's current directory, which
 * is read again at each call.
 */
#include "platform/WorkingPaths.h"

#include <algorithm>
#include <string>

std::filesystem::path ResolveWorkingPath(std::string_view relativePath)
{
    std::string slashed(relativePath);
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    return std::filesystem::current_path() / slashed;
}
