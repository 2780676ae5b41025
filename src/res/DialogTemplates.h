#pragma once

#include "platform/Metrics.h"

#include <span>
#include <string_view>

// The dialog templates of the program as data: each dialog's size and font
// units, and its controls' ids and places in dialog units. Windows convert
// them to pixels with the fixed base units of their font.

enum class ControlKind {
    BitmapButton,  // an owner-drawn button taken over by a CSkinButton
    PasswordEdit,  // an edit showing password characters
    TreeView,
    ListView,
    GroupBox,      // a frame without text
    BitmapRadio,   // a push-like radio button showing a bitmap
    BitmapCheck,   // a push-like check box showing a bitmap
    PathEdit,      // a read-only edit
    PushButton,    // a plain push button
};

struct ControlTemplate {
    int id;
    ControlKind kind;
    int x;
    int y;
    int cx;
    int cy;
};

struct DialogTemplate {
    int id;
    std::string_view title;
    DialogBaseUnits units;
    int cx; // client area, in dialog units
    int cy;
    bool resizable;
    std::span<const ControlTemplate> controls;
};

struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const PixelRect&) const = default;
};

// The template with that id; nullptr for an unknown id.
const DialogTemplate* FindDialogTemplate(int id);
// The same for a template the program is built with; an unknown id is a
// programming error and aborts.
const DialogTemplate& DialogTemplateOf(int id);

// A control of a template by id, or nullptr.
const ControlTemplate* FindControlTemplate(const DialogTemplate& dialog, int controlId);

// The client area of a template in pixels, and a control's rectangle in client
// pixels.
PixelRect ClientPixels(const DialogTemplate& dialog);
PixelRect ControlPixels(const DialogTemplate& dialog, const ControlTemplate& control);
