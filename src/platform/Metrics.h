#pragma once

// The fixed system metrics the skinned windows are drawn with, and the
// dialog-unit conversion of the dialog templates. Fixed constants rather than
// values measured from the Linux desktop, so that frames and controls placed in
// pixels line up the same way on every machine.

// The metrics the program reads: the frame's, and the menu's item height.
// The values are those of a classic desktop at 96 dots per inch.
enum class SystemMetric {
    SM_CXFRAME, // width of the left and right sizing border
    SM_CYFRAME, // height of the top and bottom sizing border
    SM_CYSIZE,  // height of a caption button, and of the skinned caption
    SM_CYMENU,  // height of a single-line menu bar, the least menu item height
};

// The value of one metric, in pixels.
int GetSystemMetrics(SystemMetric metric);

// The base units of a dialog template's font: a horizontal dialog unit is a
// quarter of baseX pixels, a vertical one an eighth of baseY pixels.
struct DialogBaseUnits {
    int baseX;
    int baseY;
};

// Templates in "System" 10 point: one dialog unit is 2 pixels each way.
inline constexpr DialogBaseUnits kSystemFontUnits{8, 16};
// Template 102 (the main window) in "MS Sans Serif" 8 point.
inline constexpr DialogBaseUnits kSansSerifFontUnits{6, 13};

// Dialog units to pixels, rounding halves away from zero as the dialog manager
// does (x * baseX / 4 and y * baseY / 8).
int DialogUnitsToPixelsX(int dialogUnits, DialogBaseUnits units);
int DialogUnitsToPixelsY(int dialogUnits, DialogBaseUnits units);
