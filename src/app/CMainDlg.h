#pragma once

#include "app/CSkinTreeCtrl.h"
#include "app/ItemCommands.h"
#include "app/MainMenus.h"
#include "app/MainItemList.h"
#include "app/ReleaseLauncher.h"
#include "dialogs/CAboutDlg.h"
#include "dialogs/CAddItemDlg.h"
#include "dialogs/CChangePasswordDlg.h"
#include "dialogs/CPasswordDlg.h"
#include "dialogs/PasswordText.h"
#include "driver/DriverChannel.h"
#include "platform/DevicePath.h"
#include "platform/Sleeper.h"
#include "skin/CControlToolTip.h"
#include "skin/SkinImages.h"
#include "store/ItemList.h"

#include <QColor>
#include <QCursor>
#include <QIcon>
#include <QList>
#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

class CSkinButton;
class CSortListCtrl;
class QSystemTrayIcon;
class QTreeWidget;
class SkinFrame;

// Mouse messages of the tray icon.
inline constexpr unsigned WM_LBUTTONDBLCLK = 0x203;
inline constexpr unsigned WM_RBUTTONDOWN = 0x204;

// The main window: the category tree, the item list and the toolbar in the
// skinned frame, hidden behind the tray icon until the daemon accepts the
// typed password. It owns the daemon channel, the item lists and the
// scrambled password of the session. Hiding it forgets the password; the
// program ends only through the exit procedure, once the daemon agrees.
class CMainDlg : public QWidget {
    Q_OBJECT

public:
    explicit CMainDlg(Sleeper& sleeper = RealSleeper(), std::filesystem::path socketPath = DeviceSocketPath());
    ~CMainDlg() override;

    // The frame set-up handed over by the application before start-up.
    void SetFrameImages(const SkinFrameImages& images);
    void SetBackColor(const QColor& colour);

    // The start-up: controls, tree, columns, item lists, menu, tray icon,
    // hidden window, tooltips, then the daemon channel and its handshake.
    // Returns false when the daemon could not be opened or went away during
    // the handshake (the message has been shown; the program ends with exit
    // status 1).
    bool OnInitDialog();

    void LayoutControls();

    // The tray icon's notification: icon id and mouse message. Always 1.
    int OnTrayNotify(unsigned iconId, unsigned mouseMessage);
    // A double-click on the tray icon (or a second start handing over).
    void OnTrayDoubleClick();
    void OpenTrayMenu();
    // Menu commands and the main-menu button, as they arrive from the menus.
    void OnCommand(int commandId);
    void OnMainMenu();

    void ShowFromTray();
    void OnShowMainWindow();
    void OnMenuExit();
    void OnClose();
    void OnAbout();

    // The item commands of the toolbar (and the main menu).
    void OnAdd();
    void OnDelete() { m_pCommands->OnDelete(); }
    void OnPause() { m_pCommands->OnPause(); }
    void OnResume() { m_pCommands->OnResume(); }
    void OnPauseAll() { m_pCommands->OnPauseAll(); }
    // The item data of the tree's selected item: its category, or 0.
    int SelectedCategory() const;

    bool PromptPassword();
    DaemonReply CheckPassword();
    void OnChangePassword();

    // What the tests and the application look at.
    std::string_view Scrambled() const { return TextOf(m_szScrambled); }
    bool IsPromptOpen() const { return m_bPromptOpen != 0; }
    bool HasEnded() const { return m_bEnded; }
    bool IsChannelOpen() const { return m_channel.IsOpen(); }
    QSystemTrayIcon* TrayIcon() const { return m_pTrayIcon; }
    MainMenus* Menus() const { return m_pMenus.get(); }
    CSkinTreeCtrl& Tree() const { return *m_pTree; }
    CSortListCtrl& List() const { return *m_pList; }
    MainItemList& ItemListView() const { return *m_pItemList; }
    ItemCommands& Commands() const { return *m_pCommands; }
    ReleaseLauncher& Release() const { return *m_pRelease; }
    std::int32_t AllPaused() const { return m_pCommands->m_bAllPaused; }
    CSkinButton* Button(int controlId) const;
    CControlToolTip& ToolTip() const { return *m_pToolTip; }
    const ItemLists& Lists() const { return m_lists; }
    SkinFrame& Frame() const { return *m_pFrame; }
    CPasswordDlg& PasswordDialog() { return m_dlgPassword; }
    CChangePasswordDlg& ChangePasswordDialog() { return m_dlgChangePassword; }
    CAboutDlg& AboutDialog() { return m_dlgAbout; }
    CAddItemDlg& AddItemDialog() { return m_dlgAdd; }
    QRect ClientRect() const;
    int Layout() const;

signals:
    // The daemon accepted the exit: the application ends.
    void ended();

protected:
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnShowWindow(bool show);
    void OnSelChangedTree();
    void InsertTreeItems();
    void InsertColumns();
    void WireItemList(Sleeper& sleeper);
    void ShowPauseAllAs(bool allPaused);
    void LoadButtonImages();
    void AddTrayIcon();
    void LoadMenus();
    void AddToolTips();
    void SetScrambled(std::string_view typed);

    // The controls, in the order of the template's data exchange.
    CSortListCtrl* m_pList;
    CSkinTreeCtrl* m_pTree;
    CSkinButton* m_pBtnPause;
    CSkinButton* m_pBtnPauseAll;
    CSkinButton* m_pBtnResume;
    CSkinButton* m_pBtnDelete;
    CSkinButton* m_pBtnAdd;
    CSkinButton* m_pBtnMainMenu;
    CSkinButton* m_pBtnAbout;

    SkinFrame* m_pFrame;
    SkinFrameImages m_frameImages;
    QColor m_backColor;

    QList<QIcon> m_pTreeImages;
    QCursor m_hCursor{Qt::ArrowCursor};
    QIcon m_hIcon;

    DriverChannel m_channel;
    PasswordBuffer m_szScrambled{};
    ItemLists m_lists;
    // Held while the item lists or the password change on this thread:
    // release workers read both from theirs.
    std::mutex m_listsMutex;
    std::unique_ptr<MainItemList> m_pItemList;
    std::unique_ptr<ItemCommands> m_pCommands;
    std::unique_ptr<ReleaseLauncher> m_pRelease;
    std::unique_ptr<MainMenus> m_pMenus;
    std::int32_t m_bPromptOpen = 0;
    CControlToolTip* m_pToolTip = nullptr;
    QSystemTrayIcon* m_pTrayIcon = nullptr;
    bool m_bEnded = false;

    CPasswordDlg m_dlgPassword;
    CChangePasswordDlg m_dlgChangePassword;
    CAboutDlg m_dlgAbout;
    CAddItemDlg m_dlgAdd;
};
