#pragma once

#include "menu/CMenuPopup.h"
#include "menu/MenuFontMeasurer.h"
#include "menu/OwnerDrawMenu.h"

#include <QPointer>

#include <functional>
#include <string>

class QPoint;
class QWidget;

// The main window's menus: menu resource 155 loaded once as a drawn menu, its
// first popup opened from the "Main Menu" button, its second ("ShellMenu")
// from the tray icon, and the commands that lead out of the program: the
// help file, the support mail and the home page, each handed to the desktop.
class MainMenus {
public:
    // Hands a file path or a link to the desktop's default application.
    using Opener = std::function<void(const std::string& target)>;
    using CommandSink = std::function<void(int command)>;

    MainMenus(QWidget& owner, CommandSink sink);
    MainMenus(const MainMenus&) = delete;
    MainMenus& operator=(const MainMenus&) = delete;
    ~MainMenus();

    // Both styles flat, then the menu resource.
    bool LoadMenus();
    // The main menu with its top-left corner at the centre of the button.
    void OpenMainMenu(const QWidget& button);
    // The tray menu at a screen point (the cursor's).
    void OpenTrayMenu(QPoint screenPoint);

    // "WinOstrel.chm" in the working directory, when it is there.
    void OnHelpContents();
    // The support mail and home page set at build time; the help file in a
    // build that has none.
    void OnProductSupport();
    void OnHomePage();

    // xdg-open with its one argument unless replaced (tests).
    void SetOpener(Opener opener) { m_opener = std::move(opener); }
    OwnerDrawMenu& Menu() { return m_menu; }
    // The popup open now, or nullptr.
    CMenuPopup* OpenPopup() const { return m_pPopup.data(); }

private:
    void Open(int position, QPoint screenPoint);

    QWidget& m_owner;
    CommandSink m_sink;
    MenuFontMeasurer m_measurer;
    OwnerDrawMenu m_menu{m_measurer};
    QPointer<CMenuPopup> m_pPopup;
    Opener m_opener;
};
