#pragma once

// The process-wide settings and desktop facts that choose how the drawn menus
// look and measure.

enum class MenuDrawStyle {
    Classic = 0,
    Flat = 1,
};

struct MenuSettings {
    int iconWidth = 16;  // the left column, free for the check mark
    int iconHeight = 15;
    bool wideMargin = true; // margin 7 instead of 4 in the flat style
    MenuDrawStyle themedStyle = MenuDrawStyle::Flat;
    MenuDrawStyle otherStyle = MenuDrawStyle::Classic;
    bool highlightGrayedClassic = true;
    bool highlightGrayedFlat = false;
    bool alignShortcuts = true;
    bool alignShortcutsFlat = true;
};

// What the desktop answered (platform/DesktopLook.h), asked at the first use.
struct MenuEnvironment {
    int versionCode = 0;
    bool classicTheme = false;
};

class MenuLook {
public:
    static MenuSettings& Settings();
    // Tests replace it to see both looks.
    static MenuEnvironment& Environment();

    // A themed desktop of version 7 whose theme is not a classic one.
    static bool IsThemed();
    // The style measuring uses, and drawing unless the surface is palette-based.
    static MenuDrawStyle Style();
    // The item margin: 7 in the flat style with the wide margin, else 4.
    static int Margin();
};
