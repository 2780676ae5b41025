#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// What the menus ask of the desktop to choose their look, answered once for
// Linux:
// - the system version code is 7 (a themed desktop of the NT family): every
//   Linux desktop the program runs on draws with a themed look unless the
//   user chose a classic one;
// - the classic-theme flag is set when the user's desktop theme (the GTK theme
//   name in settings.ini under the XDG configuration folder, which GNOME, Xfce,
//   MATE and LXDE keep in step with their own setting) is a classic one: its
//   name ends in "classic", or in "classic.theme", in any mix of letter cases;
// - a display is palette-based only below 16 bits per pixel, so never on a
//   true-colour display.

// The system version code the menus use.
inline constexpr int kWindowsVersionCode = 7;
int WindowsVersionCode();

// Whether a theme name names a classic look.
bool IsClassicThemeName(std::string_view name);

// The theme name in a GTK settings.ini file, when it names one.
std::optional<std::string> ReadThemeName(const std::filesystem::path& settingsFile);

// The user's GTK 3 settings file: $XDG_CONFIG_HOME/gtk-3.0/settings.ini, or
// ~/.config/gtk-3.0/settings.ini.
std::filesystem::path UserThemeSettingsFile();

// The classic-theme flag of the running user, read at the first call and kept
// for the rest of the run, also when the settings could not be read (clear).
bool ClassicThemeFlag();

// Whether a display of that depth draws through a palette.
bool IsPaletteBasedDepth(int bitsPerPixel);
