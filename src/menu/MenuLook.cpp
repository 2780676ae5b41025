/*
 * Keeps process-wide menu settings and desktop facts in function-local statics, which are shared
 * and changeable by reference.
 */
#include "menu/MenuLook.h"

#include "platform/DesktopLook.h"

MenuSettings& MenuLook::Settings()
{
    static MenuSettings settings;
    return settings;
}

MenuEnvironment& MenuLook::Environment()
{
    // The desktop is asked only on the first call; later calls return the same object, including
    // any changes made through it.
    static MenuEnvironment environment{WindowsVersionCode(), ClassicThemeFlag()};
    return environment;
}

bool MenuLook::IsThemed()
{
    const MenuEnvironment& environment = Environment();
    return environment.versionCode == 7 && !environment.classicTheme;
}

MenuDrawStyle MenuLook::Style()
{
    return IsThemed() ? Settings().themedStyle : Settings().otherStyle;
}

int MenuLook::Margin()
{
    return (Style() == MenuDrawStyle::Flat && Settings().wideMargin) ? 7 : 4;
}
