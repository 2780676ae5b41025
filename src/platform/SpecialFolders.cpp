/*
 * Finds the user's autostart folder from the environment or the password database, and expresses
 * it as a drive path for the daemon.
 */
#include "platform/SpecialFolders.h"

#include "platform/DriveMap.h"
#include "platform/PathTranslation.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace {

std::filesystem::path HomeFolder()
{
    // A HOME that is unset, empty or relative falls through to the password database, and then to
    // "/".
    if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/')
        return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr)
        return entry->pw_dir;
    return "/";
}

} // namespace

std::filesystem::path StartupFolderHostPath()
{
    // The XDG rules ignore a relative XDG_CONFIG_HOME.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config == '/')
        return std::filesystem::path(config) / "autostart";
    return HomeFolder() / ".config" / "autostart";
}

std::string StartupFolderWindowsPath()
{
    // The drive map is loaded anew on each call, and a folder outside every drive gives an empty
    // string.
    const TranslatedPath translated = ToWindowsPath(DriveMap::Load(), StartupFolderHostPath().string());
    return translated.Ok() ? translated.path : std::string();
}

std::string StartupLinkPath()
{
    return StartupFolderWindowsPath() + "\\WinOstrel.LNK";
}
