#pragma once

// Where the menus' support and home page commands lead. The project has no
// support address or home page of its own, so none is written here: a build
// for a distribution sets them (cmake -DOSTREL_SUPPORT_MAIL=address
// -DOSTREL_HOME_PAGE=https://...), and without them both commands open the
// help file instead.
#ifndef OSTREL_SUPPORT_MAIL
#define OSTREL_SUPPORT_MAIL ""
#endif
#ifndef OSTREL_HOME_PAGE
#define OSTREL_HOME_PAGE ""
#endif

inline constexpr const char* kSupportMailAddress = OSTREL_SUPPORT_MAIL;
inline constexpr const char* kHomePageLink = OSTREL_HOME_PAGE;

// The help file, relative to the working directory.
inline constexpr const char* kHelpFileName = "WinOstrel.chm";
