/*
 * Loads the owner-drawn menu once and opens its popups at a screen point. Help, mail and web
 * targets are handed to the opener. Only the newest popup is held, through a QPointer that becomes
 * null once Qt destroys the popup.
 */
#include "app/MainMenus.h"

#include "app/ReleaseLauncher.h"
#include "menu/CMenuPopup.h"
#include "menu/MenuLook.h"
#include "platform/WorkingPaths.h"
#include "res/ProductLinks.h"
#include "res/ResourceIds.h"

#include <QWidget>

#include <system_error>

namespace {

constexpr int kMainMenuPopup = 0;
constexpr int kTrayMenuPopup = 1;

} // namespace

MainMenus::MainMenus(QWidget& owner, CommandSink sink)
    : m_owner(owner), m_sink(std::move(sink)), m_opener(OpenWithDesktop)
{
}

MainMenus::~MainMenus()
{
    // The QPointer is null once the popup has already been destroyed, so it is deleted here only
    // while it still exists.
    if (m_pPopup) {
        delete m_pPopup.data();
    }
}

bool MainMenus::LoadMenus()
{
    MenuLook::Settings().themedStyle = MenuDrawStyle::Flat;
    MenuLook::Settings().otherStyle = MenuDrawStyle::Flat;
    return m_menu.LoadMenu(IDR_MENU);
}

void MainMenus::OpenMainMenu(const QWidget& button)
{
    Open(kMainMenuPopup, button.mapToGlobal(QPoint(button.width() / 2, button.height() / 2)));
}

void MainMenus::OpenTrayMenu(QPoint screenPoint)
{
    Open(kTrayMenuPopup, screenPoint);
}

void MainMenus::Open(int position, QPoint screenPoint)
{
    OwnerDrawMenu* popup = m_menu.GetSubMenu(position);
    // A menu without that popup opens nothing and leaves any popup already open as it is.
    if (popup == nullptr) {
        return;
    }
    if (m_pPopup) {
        // The earlier popup is closed before the new one takes its place in m_pPopup.
        m_pPopup->close();
    }
    m_pPopup = new CMenuPopup(*popup, m_sink, &m_owner);
    m_pPopup->Track(screenPoint);
}

void MainMenus::OnHelpContents()
{
    // A missing help file shows nothing, as a failed open would.
    const std::filesystem::path help = ResolveWorkingPath(kHelpFileName);
    std::error_code error;
    // The error_code overload does not throw; a path that cannot be examined counts as missing.
    if (std::filesystem::is_regular_file(help, error)) {
        m_opener(help.string());
    }
}

void MainMenus::OnProductSupport()
{
    if (*kSupportMailAddress == '\0') {
        OnHelpContents();
        return;
    }
    m_opener(std::string("mailto:") + kSupportMailAddress);
}

void MainMenus::OnHomePage()
{
    if (*kHomePageLink == '\0') {
        OnHelpContents();
        return;
    }
    m_opener(kHomePageLink);
}
