/*
 * The main window of the panel. It builds the skinned toolbar, the category tree and the item
 * list, hands a shared channel, lists and password to the item list, the item commands and the
 * release worker, and talks to the daemon through m_channel. It starts hidden in the tray. Showing
 * it needs a password prompt whose text is scrambled into m_szScrambled and checked with the
 * daemon, and every hide wipes that value. m_listsMutex is held whenever the lists are loaded or
 * the stored password changes, because release workers read both. Exit checks the password, asks
 * for confirmation, sends the exit request, then ends the workers and the channel and emits ended;
 * closing the window leads to the same procedure.
 */
#include "app/CMainDlg.h"

#include "app/AddCommand.h"
#include "app/DaemonCallWait.h"
#include "app/MainLayout.h"
#include "app/ServiceMessage.h"
#include "dialogs/MessageBoxes.h"
#include "listview/CSortListCtrl.h"
#include "platform/WorkingPaths.h"
#include "protocol/ControlCodes.h"
#include "protocol/QueryAnswers.h"
#include "res/DialogTemplates.h"
#include "res/ResourceIds.h"
#include "res/Resources.h"
#include "skin/CSkinButton.h"
#include "skin/ControlId.h"
#include "skin/SkinFrame.h"
#include "store/ItemListLoader.h"
#include "store/ReleaseWorker.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QSystemTrayIcon>
#include <QTreeWidget>

#include <array>

namespace {

constexpr const char* kTrayTip = "WinOstrel 1.00";
// The daemon's list files, relative to the working directory.
constexpr const char* kDataFolder = "..\\data";

// A file of the skin directory, relative to the working directory.
QString SkinFile(const char* name)
{
    // Resolved against the working directory; the backslash separators are passed through as
    // written.
    return QString::fromStdString(ResolveWorkingPath(std::string("..\\skins\\base\\") + name).string());
}

struct ButtonImages {
    const char* normal;
    const char* hover;
};

} // namespace

CMainDlg::CMainDlg(Sleeper& sleeper, std::filesystem::path socketPath)
    : m_pList(new CSortListCtrl(this)),
      m_pTree(new CSkinTreeCtrl(this)),
      m_pBtnPause(new CSkinButton(this, IDC_PAUSE)),
      m_pBtnPauseAll(new CSkinButton(this, IDC_PAUSE_ALL)),
      m_pBtnResume(new CSkinButton(this, IDC_RESUME)),
      m_pBtnDelete(new CSkinButton(this, IDC_DELETE)),
      m_pBtnAdd(new CSkinButton(this, IDC_ADD)),
      m_pBtnMainMenu(new CSkinButton(this, IDC_MAINMENU)),
      m_pBtnAbout(new CSkinButton(this, IDC_ABOUT)),
      m_pFrame(new SkinFrame(this, SkinFrame::Kind::MainWindow)),
      m_backColor(QColor::fromRgb(SkinFrame::kDefaultBackColor)),
      m_channel(sleeper, std::move(socketPath))
{
    const DialogTemplate& dialog = DialogTemplateOf(IDD_WINOSTREL_DIALOG);
    setWindowTitle(QString::fromUtf8(dialog.title.data(), static_cast<qsizetype>(dialog.title.size())));
    SetControlId(m_pTree, IDC_TREE);
    SetControlId(m_pList, IDC_LIST);
    m_channel.SetCallRunner(RunDaemonCall);
    WireItemList(sleeper);

    const PixelRect client = ClientPixels(dialog);
    const QMargins frame = contentsMargins();
    // The window's size is the template's client area plus the frame's content margins, so that
    // the client area matches the template.
    resize(client.width + frame.left() + frame.right(), client.height + frame.top() + frame.bottom());

    // Minimising hides the window; the tray prompt may be opened again.
    connect(m_pFrame, &SkinFrame::minimizeRequested, this, [this] { m_bPromptOpen = 0; });
    connect(m_pTree, &QTreeWidget::currentItemChanged, this, [this] { OnSelChangedTree(); });
    connect(m_pBtnAbout, &CSkinButton::clicked, this, [this] { OnAbout(); });
    connect(m_pBtnMainMenu, &CSkinButton::clicked, this, [this] { OnMainMenu(); });
    connect(m_pBtnAdd, &CSkinButton::clicked, this, [this] { OnAdd(); });
    connect(m_pBtnDelete, &CSkinButton::clicked, this, [this] { OnDelete(); });
    connect(m_pBtnResume, &CSkinButton::clicked, this, [this] { OnResume(); });
    connect(m_pBtnPause, &CSkinButton::clicked, this, [this] { OnPause(); });
    connect(m_pBtnPauseAll, &CSkinButton::clicked, this, [this] { OnPauseAll(); });
    connect(m_pList, &QAbstractItemView::doubleClicked, this, [this] { m_pItemList->OnListDblClk(); });
}

// The list, its commands and the release worker, each in its own class; the
// window hands them what they share.
void CMainDlg::WireItemList(Sleeper& sleeper)
{
    // These lambdas read the password and the selection each time they are called, so the list,
    // the commands and the worker always see the current values.
    auto scrambled = [this] { return TextOf(m_szScrambled); };
    auto category = [this] { return SelectedCategory(); };

    MainItemListHooks hooks;
    hooks.syncStates = [this] { m_pCommands->SyncStates(); };
    hooks.sources.removeItem = [this](std::string_view path, ItemCategory cat) { m_pCommands->RemoveItem(path, cat); };
    hooks.sources.daemonEntries = [this](std::string_view folder) -> std::optional<std::vector<FolderEntry>> {
        const auto answer =
            m_channel.Query(IOCTL_GET_FOLDER_ENTRIES, EncodeFolderQuery(folder, TextOf(m_szScrambled)));
        // When the query gets no answer, the item list is given nullopt rather than an empty
        // listing.
        return answer ? DecodeFolderEntries(*answer) : std::nullopt;
    };
    hooks.sources.insertFailed = [this] { ShowWarning(this, QStringLiteral("InsertItem failed!")); };
    hooks.selectedCategory = category;
    hooks.startRelease = [this] { m_pRelease->StartRelease(); };
    // The item list is built first because the commands take a reference to it; its hooks reach
    // m_pCommands and m_pRelease only when called, after both have been built.
    m_pItemList = std::make_unique<MainItemList>(*m_pList, m_lists, std::move(hooks));

    m_pCommands = std::make_unique<ItemCommands>(ItemCommandsContext{
        this, m_channel, scrambled, m_lists, m_listsMutex, *m_pItemList, category,
        [this](bool allPaused) { ShowPauseAllAs(allPaused); }});

    m_pRelease = std::make_unique<ReleaseLauncher>(*this, *m_pList, m_channel,
                                                   ItemListsSource{m_listsMutex, m_lists, scrambled}, sleeper);
}

CMainDlg::~CMainDlg()
{
    // Workers asleep must not reach into a window that is going.
    m_pRelease->End();
    Wipe(m_szScrambled);
    // The tray icon is hidden explicitly so that it does not linger after the window has gone.
    if (m_pTrayIcon != nullptr) {
        m_pTrayIcon->hide();
    }
}

void CMainDlg::SetFrameImages(const SkinFrameImages& images)
{
    // Kept so that OnInitDialog can pass the same images on to the dialogs; they must therefore be
    // set before it runs.
    m_frameImages = images;
    m_pFrame->SetImages(images);
}

void CMainDlg::SetBackColor(const QColor& colour)
{
    m_backColor = colour;
    m_pFrame->SetBackColor(colour);
}

QRect CMainDlg::ClientRect() const
{
    return m_pFrame->ClientRect();
}

CSkinButton* CMainDlg::Button(int controlId) const
{
    // qobject_cast yields null when the control with that id is not a skin button.
    return qobject_cast<CSkinButton*>(FindControl(this, controlId));
}

bool CMainDlg::OnInitDialog()
{
    // The program cursor and icon.
    m_hCursor = LoadProgramCursor();
    m_hIcon = LoadProgramIcon();
    setWindowIcon(m_hIcon);

    m_bPromptOpen = 0;

    // Buttons, cursor, and the frame handed down to the dialogs.
    LoadButtonImages();
    for (CSkinButton* button : {m_pBtnMainMenu, m_pBtnAdd, m_pBtnDelete, m_pBtnResume, m_pBtnPause, m_pBtnPauseAll,
                                m_pBtnAbout}) {
        button->SetSkinCursor(m_hCursor);
    }
    m_pFrame->SetSkinCursor(m_hCursor);
    m_pTree->SetSkinCursor(m_hCursor);
    m_pList->SetSkinCursor(m_hCursor);
    // All four dialogs share the window's frame images, background colour and cursor.
    for (CSkinDialog* dialog : std::initializer_list<CSkinDialog*>{&m_dlgPassword, &m_dlgChangePassword, &m_dlgAbout, &m_dlgAdd}) {
        dialog->SetFrameImages(m_frameImages);
        dialog->SetBackColor(m_backColor);
        dialog->SetSkinCursor(m_hCursor);
    }

    LayoutControls();

    // The tree's images: bitmap 132 in 16-pixel tiles, white transparent.
    m_pTreeImages.clear();
    // The tiles are loaded before InsertTreeItems, which assigns them to the categories.
    for (const QImage& tile : SplitImageList(LoadBitmapResource(IDB_TREE), 16, qRgb(255, 255, 255))) {
        m_pTreeImages.append(QIcon(QPixmap::fromImage(tile)));
    }
    InsertTreeItems();
    InsertColumns();

    {
        // Loaded under the mutex because release workers read the lists.
        std::scoped_lock lock(m_listsMutex);
        LoadItemLists(ResolveWorkingPath(kDataFolder), m_lists);
    }
    LoadMenus();
    AddTrayIcon();

    // The window starts hidden; hiding forgets the password.
    hide();
    // hideEvent fires only when a shown widget hides, so the wipe is called directly for the
    // window that starts hidden.
    OnShowWindow(false);

    AddToolTips();
    m_pCommands->m_bAllPaused = 0;

    // An open error is shown in formatted form and returns false, which makes InitInstance exit
    // with 1.
    if (const long error = m_channel.Open(); error != 0) {
        // The tray icon stays until the process ends.
        ShowWarning(this, QString::fromStdString(FormatOpenError(error)));
        return false;
    }
    // The callback reports a failed list initialisation; a false result is reported as the daemon
    // not running.
    if (!m_channel.Handshake([this] { ShowWarning(this, QStringLiteral("Init protected file(s) list failed!")); })) {
        ShowServiceNotRunning(this);
        return false;
    }
    return true;
}

void CMainDlg::LoadButtonImages()
{
    const std::array<std::pair<CSkinButton*, ButtonImages>, kToolbarButtonCount> sets{{
        {m_pBtnMainMenu, {"mainmenu.bmp", "mainmenu1.bmp"}},
        {m_pBtnAdd, {"add.bmp", "add1.bmp"}},
        {m_pBtnDelete, {"delete.bmp", "delete1.bmp"}},
        {m_pBtnResume, {"start.bmp", "start1.bmp"}},
        {m_pBtnPause, {"stop.bmp", "stop1.bmp"}},
        {m_pBtnPauseAll, {"stopall.bmp", "stopall1.bmp"}},
        {m_pBtnAbout, {"aboutbutton.bmp", "aboutbutton1.bmp"}},
    }};
    for (const auto& [button, images] : sets) {
        // The pressed image is the normal file.
        button->LoadImages(SkinFile(images.normal), SkinFile(images.hover), SkinFile(images.normal));
    }
}

void CMainDlg::LayoutControls()
{
    if (m_pBtnMainMenu == nullptr) {
        return;
    }
    // The order of this array must match the button order that ComputeMainLayout returns positions
    // in.
    const std::array<CSkinButton*, kToolbarButtonCount> toolbar{m_pBtnMainMenu, m_pBtnAdd,      m_pBtnDelete, m_pBtnResume,
                                                                m_pBtnPause,    m_pBtnPauseAll, m_pBtnAbout};
    std::array<ButtonSize, kToolbarButtonCount> sizes{};
    for (std::size_t index = 0; index < toolbar.size(); ++index) {
        sizes[index] = ButtonSize{toolbar[index]->Width(), toolbar[index]->Height()};
    }
    const QRect client = ClientRect();
    // Positions are relative to the client rectangle and are offset by its top left corner when
    // the controls are placed.
    const MainLayout layout = ComputeMainLayout(client.width(), client.height(), sizes);
    const QPoint origin = client.topLeft();
    auto place = [&origin](QWidget* control, const PixelRect& rect) {
        control->setGeometry(QRect(origin + QPoint(rect.x, rect.y), QSize(rect.width, rect.height)));
        control->update();
    };
    for (std::size_t index = 0; index < toolbar.size(); ++index) {
        // Buttons are only moved; they keep the size that their images give them.
        toolbar[index]->move(origin + QPoint(layout.buttons[index].x, layout.buttons[index].y));
        toolbar[index]->update();
    }
    place(m_pTree, layout.tree);
    place(m_pList, layout.list);
}

void CMainDlg::InsertTreeItems()
{
    m_pTree->InsertCategoryItems(m_pTreeImages);
}

void CMainDlg::InsertColumns()
{
    // The file layout, every column 100 pixels wide.
    m_pList->SetColumns(ColumnLayout::File);
    m_pList->m_nLayout = 0;
}

void CMainDlg::OnAdd()
{
    bool lost = false;
    // Returns true only for Accepted; any NotDelivered sets `lost`, which stays set for the rest
    // of the command and is read by the daemonLost hook. Both lambdas live only for the duration
    // of RunAddCommand.
    auto send = [this, &lost](std::uint32_t code, std::string_view text) {
        const DaemonReply reply = m_channel.Submit(code, text);
        lost = lost || reply == DaemonReply::NotDelivered;
        return reply == DaemonReply::Accepted;
    };
    RunAddCommand({m_dlgAdd, m_lists, m_listsMutex, TextOf(m_szScrambled), send, SelectedCategory(),
                   [this](int category) { m_pItemList->FillCategoryView(category); }, this, [&lost] { return lost; }});
}

int CMainDlg::Layout() const
{
    return m_pList->m_nLayout;
}

int CMainDlg::SelectedCategory() const
{
    return m_pTree->SelectedCategory();
}

void CMainDlg::OnSelChangedTree()
{
    m_pItemList->OnTreeSelChanged(SelectedCategory());
}

// Button 1008 offers to pause every item, or to resume them all.
void CMainDlg::ShowPauseAllAs(bool allPaused)
{
    // The pressed image is again the normal one, as in LoadButtonImages.
    const char* normal = allPaused ? "resumall.bmp" : "stopall.bmp";
    const char* hover = allPaused ? "resumall1.bmp" : "stopall1.bmp";
    m_pBtnPauseAll->LoadImages(SkinFile(normal), SkinFile(hover), SkinFile(normal));
    // Before AddToolTips runs there is no tooltip, so only the images change; afterwards the tip
    // is replaced rather than added a second time.
    if (m_pToolTip != nullptr) {
        m_pToolTip->RemoveControlTip(IDC_PAUSE_ALL);
        m_pToolTip->AddControlTip(IDC_PAUSE_ALL, QString::fromLatin1(allPaused ? "Resume all paused items"
                                                                               : "Pause all protected items"));
    }
}

void CMainDlg::LoadMenus()
{
    // Menu choices come back through OnCommand, like the buttons.
    m_pMenus = std::make_unique<MainMenus>(*this, [this](int command) { OnCommand(command); });
    m_pMenus->LoadMenus();
}

void CMainDlg::AddTrayIcon()
{
    m_pTrayIcon = new QSystemTrayIcon(m_hIcon, this);
    m_pTrayIcon->setToolTip(QString::fromLatin1(kTrayTip));
    connect(m_pTrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        switch (reason) {
        case QSystemTrayIcon::DoubleClick:
            OnTrayDoubleClick();
            break;
        case QSystemTrayIcon::Context:
            // A right-click is ignored while a daemon call is being awaited.
            if (IsWaitingForDaemon())
                break;
            OnTrayNotify(kTrayIconId, WM_RBUTTONDOWN);
            break;
        default:
            break;
        }
    });
    m_pTrayIcon->show();
}

void CMainDlg::AddToolTips()
{
    m_pToolTip = new CControlToolTip(this);
    m_pToolTip->AddControlTip(IDC_MAINMENU, QStringLiteral("Main Menu"));
    m_pToolTip->AddControlTip(IDC_ADD, QStringLiteral("Add a new item to be protected!"));
    m_pToolTip->AddControlTip(IDC_DELETE, QStringLiteral("Remove a protected item from the list!"));
    m_pToolTip->AddControlTip(IDC_RESUME, QStringLiteral("Resume a paused item"));
    m_pToolTip->AddControlTip(IDC_PAUSE, QStringLiteral("Pause a protected item"));
    m_pToolTip->AddControlTip(IDC_PAUSE_ALL, QStringLiteral("Pause all protected items"));
    m_pToolTip->AddControlTip(IDC_ABOUT, QStringLiteral("About WinOstrel"));
}

void CMainDlg::OnTrayDoubleClick()
{
    // A click on the icon is held back like any other while the daemon is
    // being waited for.
    if (!IsWaitingForDaemon())
        OnTrayNotify(kTrayIconId, WM_LBUTTONDBLCLK);
}

int CMainDlg::OnTrayNotify(unsigned iconId, unsigned mouseMessage)
{
    // Only the window's own icon id is handled; the result is 1 in every case.
    if (iconId != kTrayIconId) {
        return 1;
    }
    if (mouseMessage == WM_LBUTTONDBLCLK) {
        ShowFromTray();
    } else if (mouseMessage == WM_RBUTTONDOWN) {
        OpenTrayMenu();
    }
    return 1;
}

void CMainDlg::OpenTrayMenu()
{
    if (m_pMenus) {
        m_pMenus->OpenTrayMenu(QCursor::pos());
    }
}

void CMainDlg::OnMainMenu()
{
    if (m_pMenus) {
        m_pMenus->OpenMainMenu(*m_pBtnMainMenu);
    }
}

void CMainDlg::OnCommand(int commandId)
{
    switch (commandId) {
    case ID_MENU_SHOW_MAINWINDOW:
        OnShowMainWindow();
        break;
    case ID_MENU_EXIT:
        OnMenuExit();
        break;
    case IDC_MAINMENU:
        OnMainMenu();
        break;
    case ID_ADD:
        OnAdd();
        break;
    case ID_DELETE:
        OnDelete();
        break;
    case ID_PAUSE:
        OnPause();
        break;
    case ID_RESUME:
        OnResume();
        break;
    case ID_CHANGE_PASSWORD:
        OnChangePassword();
        break;
    case ID_HELP_CONTENTS:
        if (m_pMenus) m_pMenus->OnHelpContents();
        break;
    case ID_PRODUCT_SUPPORT:
        if (m_pMenus) m_pMenus->OnProductSupport();
        break;
    case ID_HOMEPAGE:
        if (m_pMenus) m_pMenus->OnHomePage();
        break;
    case ID_ABOUT:
    // The menu item and the toolbar button both open About.
    case IDC_ABOUT:
        OnAbout();
        break;
    default:
        break;
    }
}

void CMainDlg::OnShowMainWindow()
{
    ShowFromTray();
}

void CMainDlg::ShowFromTray()
{
    // The flag keeps a second request from stacking a prompt on top of the modal one; a minimise
    // clears it so the tray can prompt again.
    if (m_bPromptOpen != 0) {
        return;
    }
    m_bPromptOpen = 1;
    const bool confirmed = PromptPassword();
    m_bPromptOpen = 0;
    if (!confirmed) {
        return;
    }
    // Only a password accepted by the daemon shows the window: the pause toggle is resynced, and
    // the rows are refilled unless a folder view is shown or the category is invalid.
    const DaemonReply reply = CheckPassword();
    if (reply == DaemonReply::Accepted) {
        // The daemon holds the states; the toggle and the rows follow them.
        m_pCommands->SyncAllPaused();
        if (!m_pItemList->IsFolderView() && IsValidCategory(SelectedCategory()))
            m_pItemList->FillCategoryView(SelectedCategory());
        show();
        raise();
        activateWindow();
    } else if (TellIfServiceDown(this, reply)) {
        // Not a refusal: the window stays as it is.
    } else if (isVisible()) {
        // Asked again while shown and refused: the shown window must hold an
        // accepted password, so it goes back to the tray, forgetting it.
        hide();
    }
}

void CMainDlg::SetScrambled(std::string_view typed)
{
    // The scrambling is done outside the lock, and only the store is locked; the temporary copy is
    // wiped once it has been stored.
    std::string scrambled = ScramblePassword(typed);
    std::scoped_lock lock(m_listsMutex);
    StoreCut(m_szScrambled, scrambled);
    WipeBytes(scrambled.data(), scrambled.size());
}

bool CMainDlg::PromptPassword()
{
    // One prompt at a time, whichever command asks.
    if (m_dlgPassword.isVisible() || m_dlgPassword.DoModal() != IDOK) {
        return false;
    }
    // The typed text leaves the dialog at once; only its scrambled form stays.
    PasswordBuffer typed = m_dlgPassword.m_szPassword;
    Wipe(m_dlgPassword.m_szPassword);
    SetScrambled(TextOf(typed));
    Wipe(typed);
    return true;
}

DaemonReply CMainDlg::CheckPassword()
{
    return m_channel.Submit(IOCTL_CHECK_PASSWORD, TextOf(m_szScrambled));
}

void CMainDlg::OnChangePassword()
{
    if (m_dlgChangePassword.DoModal() != IDOK) {
        return;
    }
    std::string scrambledNew = ScramblePassword(TextOf(m_dlgChangePassword.m_szNewPassword));
    // The new password is not kept in the dialog once it has been taken.
    Wipe(m_dlgChangePassword.m_szNewPassword);
    // The buffer holds both the old and the new scrambled passwords and is wiped whatever the
    // reply.
    ChangePasswordBuffer buffer = BuildChangePasswordBuffer(TextOf(m_szScrambled), scrambledNew);
    const DaemonReply reply = m_channel.SubmitFixed(IOCTL_CHANGE_PASSWORD, buffer);
    const bool changed = reply == DaemonReply::Accepted;
    WipeBytes(buffer.data(), buffer.size());
    // The stored password changes only on Accepted, so a refused change keeps the old one in use.
    if (changed) {
        std::scoped_lock lock(m_listsMutex);
        StoreCut(m_szScrambled, scrambledNew);
    }
    WipeBytes(scrambledNew.data(), scrambledNew.size());
    if (!changed && !TellIfServiceDown(this, reply)) {
        ShowWarning(this, QStringLiteral("Change password failed!"));
    }
}

void CMainDlg::OnMenuExit()
{
    // The stored password is tried first, so a window already unlocked exits without a prompt.
    DaemonReply reply = CheckPassword();
    if (reply == DaemonReply::Accepted) {
        OnClose();
        return;
    }
    // With the daemon gone no password would help: it is not asked for.
    if (TellIfServiceDown(this, reply) || !PromptPassword()) {
        return;
    }
    reply = CheckPassword();
    if (reply == DaemonReply::Accepted) {
        OnClose();
    } else {
        TellIfServiceDown(this, reply);
    }
}

void CMainDlg::OnClose()
{
    const auto answer = ShowMessageBox(
        this, QStringLiteral("Exit"),
        QStringLiteral("WinOstrel will exit,and the file(s) will not be protected! Do you want to continue?"),
        QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes) {
        return;
    }
    // The exit request carries the stored password; a refusal leaves everything running and the
    // window as it is.
    if (const DaemonReply reply = m_channel.Submit(IOCTL_EXIT, TextOf(m_szScrambled));
        reply != DaemonReply::Accepted) {
        if (!TellIfServiceDown(this, reply))
            ShowWarning(this, QStringLiteral("Password is incorrect!"));
        return;
    }
    // The tray icon goes first, then the release workers and the channel; m_bEnded stops
    // closeEvent from starting the procedure again, and ended reaches the quit connected in
    // InitInstance.
    if (m_pTrayIcon != nullptr) {
        m_pTrayIcon->hide();
    }
    m_pRelease->End();
    m_channel.Close();
    m_bEnded = true;
    hide();
    emit ended();
}

void CMainDlg::OnAbout()
{
    m_dlgAbout.DoModal();
}

void CMainDlg::OnShowWindow(bool show)
{
    // Only hiding wipes the password; showing the window leaves it as it is.
    if (!show) {
        std::scoped_lock lock(m_listsMutex);
        Wipe(m_szScrambled);
    }
}

void CMainDlg::closeEvent(QCloseEvent* event)
{
    // Closing the window is the exit procedure; the window itself closes only
    // when that procedure ends the program.
    event->ignore();
    // Once the program has ended, further close events are ignored without asking again.
    if (!m_bEnded) {
        OnClose();
    }
}

void CMainDlg::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Every hide, a minimise included, forgets the scrambled password.
    OnShowWindow(false);
}

void CMainDlg::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The controls are laid out again on every resize, from the new client rectangle.
    LayoutControls();
}
