#pragma once

#include <filesystem>
#include <string>

// The current user's start-up folder: the XDG autostart folder
// ($XDG_CONFIG_HOME/autostart, or ~/.config/autostart).
std::filesystem::path StartupFolderHostPath();

// The same folder in Windows form (C:\home\ann\.config\autostart), or empty
// when it lies on no drive or cannot be written in that form.
std::string StartupFolderWindowsPath();

// The path handed to the daemon at start-up: the start-up folder in Windows
// form followed by "\WinOstrel.LNK".
std::string StartupLinkPath();
