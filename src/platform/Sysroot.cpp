/*
 * Chooses the root for machine-wide files from OSTREL_SYSROOT, or "/".
 */
#include "platform/Sysroot.h"

#include <cstdlib>

std::filesystem::path Sysroot()
{
    const char* value = std::getenv("OSTREL_SYSROOT");
    if (value == nullptr || *value == '\0')
        return "/";
    return value;
}

std::filesystem::path SysrootPath(const std::filesystem::path& relative)
{
    // relative_path drops a leading slash, so "/run/ostrel" still lands below the sysroot instead
    // of replacing it.
    return Sysroot() / relative.relative_path();
}
