#pragma once

// Where the menus' support and home page commands lead: the one place that
// names the project's support mail address and home page.
inline constexpr const char* kSupportMailLink = "mailto:support@winostrel.example.org";
inline constexpr const char* kHomePageLink = "https://winostrel.example.org/";

// The help file, relative to the working directory.
inline constexpr const char* kHelpFileName = "WinOstrel.chm";
