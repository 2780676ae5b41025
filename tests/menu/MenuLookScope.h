#pragma once

#include "menu/MenuLook.h"
#include "menu/TextMeasurer.h"

// Sets the process-wide menu look for one test and puts the previous one back.
class MenuLookScope {
public:
    MenuLookScope(MenuDrawStyle style, bool classicTheme, int versionCode = 7)
        : m_settings(MenuLook::Settings()), m_environment(MenuLook::Environment())
    {
        MenuLook::Settings().themedStyle = style;
        MenuLook::Settings().otherStyle = style;
        MenuLook::Environment() = {versionCode, classicTheme};
    }
    MenuLookScope(const MenuLookScope&) = delete;
    MenuLookScope& operator=(const MenuLookScope&) = delete;
    ~MenuLookScope()
    {
        MenuLook::Settings() = m_settings;
        MenuLook::Environment() = m_environment;
    }

private:
    MenuSettings m_settings;
    MenuEnvironment m_environment;
};

// Every character 7 pixels wide, so widths are known in advance.
class FixedMeasurer final : public TextMeasurer {
public:
    int TextWidth(std::u16string_view text) const override { return 7 * static_cast<int>(text.size()); }
};
