/*
 * Answers the questions the menus ask to choose their look: a fixed system version code, a
 * classic-theme flag read once from the user's GTK 3 settings.ini, and whether a colour depth
 * draws through a palette.
 */
#include "platform/DesktopLook.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace {

char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix)
{
    if (text.size() < suffix.size()) {
        return false;
    }
    const std::string_view tail = text.substr(text.size() - suffix.size());
    // Letters compare without case, so "Blue-Classic" ends in "classic".
    return std::equal(tail.begin(), tail.end(), suffix.begin(),
                      [](char a, char b) { return LowerAscii(a) == LowerAscii(b); });
}

std::string_view Trimmed(std::string_view text)
{
    // A line that holds only blanks trims to an empty view.
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

} // namespace

int WindowsVersionCode()
{
    return kWindowsVersionCode;
}

bool IsClassicThemeName(std::string_view name)
{
    return EndsWithIgnoringCase(name, "classic") || EndsWithIgnoringCase(name, "classic.theme");
}

std::optional<std::string> ReadThemeName(const std::filesystem::path& settingsFile)
{
    std::ifstream in(settingsFile);
    std::string line;
    constexpr std::string_view kKey = "gtk-theme-name";
    // The first line whose key is gtk-theme-name decides. An unreadable file reads as no lines at
    // all and gives nullopt.
    while (std::getline(in, line)) {
        const std::string_view text = Trimmed(line);
        const auto equals = text.find('=');
        if (equals == std::string_view::npos || Trimmed(text.substr(0, equals)) != kKey) {
            continue;
        }
        std::string_view value = Trimmed(text.substr(equals + 1));
        // One pair of surrounding quotes is dropped, and a quoted empty name also gives nullopt.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        return value.empty() ? std::nullopt : std::optional<std::string>(value);
    }
    return std::nullopt;
}

std::filesystem::path UserThemeSettingsFile()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::path folder;
    // A relative XDG_CONFIG_HOME is ignored. Without HOME, the folder becomes /.config.
    if (config != nullptr && config[0] == '/') {
        folder = config;
    } else {
        const char* home = std::getenv("HOME");
        folder = std::filesystem::path(home != nullptr ? home : "/") / ".config";
    }
    return folder / "gtk-3.0" / "settings.ini";
}

bool ClassicThemeFlag()
{
    // Computed once under C++'s thread-safe static initialisation and reused for the rest of the
    // run.
    static const bool classic = [] {
        const std::optional<std::string> name = ReadThemeName(UserThemeSettingsFile());
        return name.has_value() && IsClassicThemeName(*name);
    }();
    return classic;
}

bool IsPaletteBasedDepth(int bitsPerPixel)
{
    // Zero or negative depths are not palette-based; 8 is palette-based, 16 is not.
    return bitsPerPixel > 0 && bitsPerPixel < 16;
}
