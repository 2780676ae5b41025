// The control panel on a real X server with a tray host, against a real
// ostreld running as root, the program itself running as an unprivileged
// user from an install layout (bin/, data/, skins/base/), as on a desktop.

#include "app/MainLayout.h"
#include "daemon/DaemonSandbox.h"
#include "support/RootSuite.h"
#include "daemon/DeviceClient.h"
#include "e2e/Processes.h"
#include "platform/Metrics.h"
#include "protocol/ControlCodes.h"
#include "protocol/ItemRecords.h"
#include "protocol/PasswordTransform.h"
#include "protocol/QueryAnswers.h"
#include "res/DialogTemplates.h"
#include "res/ResourceIds.h"
#include "support/ImmutableTree.h"
#include "support/TempFolder.h"

#include <QImage>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include <csignal>

#include <fcntl.h>
#include <linux/fs.h>
#include <poll.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

const char* const kRightPassword = "Right-Pass-1";

struct XWindow {
    std::string id;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The whole size of a skinned window whose client area is a template's.
std::pair<int, int> WindowSizeOf(int templateId)
{
    const PixelRect client = ClientPixels(DialogTemplateOf(templateId));
    const int cx = GetSystemMetrics(SystemMetric::SM_CXFRAME);
    const int cy = GetSystemMetrics(SystemMetric::SM_CYFRAME);
    const int s = GetSystemMetrics(SystemMetric::SM_CYSIZE);
    return {client.width + 2 * cx, client.height + 2 * cy + s};
}

// One newline-ended line from a pipe, without its newline; empty when none
// came within the timeout.
std::string ReadLineWithin(int fd, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string line;
    while (line.empty() || line.back() != '\n') {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd entry{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) <= 0)
            return {};
        char c = 0;
        if (::read(fd, &c, 1) != 1)
            return {};
        line += c;
    }
    line.pop_back();
    return line;
}

template <typename Predicate>
bool WaitUntil(Predicate predicate, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (predicate())
            return true;
        std::this_thread::sleep_for(100ms);
    }
    return predicate();
}

class ControlPanelEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            OSTREL_SKIP_WITHOUT("needs root: ostreld runs as root and the control panel as the user nobody");
        for (const char* program : {"Xvfb", "xdotool", "trayer"}) {
            m_programs[program] = FindProgram(program);
            if (m_programs[program].empty())
                OSTREL_SKIP_WITHOUT(program << " is missing (scripts/install-deps.sh installs xvfb, xdotool, trayer)");
        }
        const passwd* nobody = ::getpwnam("nobody");
        if (nobody == nullptr)
            OSTREL_SKIP_WITHOUT("there is no user nobody to run the control panel as");
        m_uid = nobody->pw_uid;
        m_gid = nobody->pw_gid;
    }

    void TearDown() override
    {
        m_panel.Kill();
        m_trayer.Kill();
        m_xvfb.Kill();
        if (m_daemon)
            m_daemon->Kill();
    }

    std::vector<std::string> XEnvironment() const
    {
        return {"DISPLAY=" + m_display, "PATH=/usr/bin:/bin", "HOME=/root"};
    }

    std::string Xdotool(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> command{m_programs["xdotool"].string()};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return RunCapture(command, XEnvironment(), 10s).output;
    }

    // The mapped windows of the control panel.
    std::vector<XWindow> PanelWindows()
    {
        std::vector<XWindow> windows;
        std::istringstream ids(Xdotool({"search", "--onlyvisible", "--classname", "winostrel"}));
        std::string id;
        while (ids >> id) {
            XWindow window{id};
            std::istringstream shell(Xdotool({"getwindowgeometry", "--shell", id}));
            std::string line;
            while (std::getline(shell, line)) {
                const auto equals = line.find('=');
                if (equals == std::string::npos)
                    continue;
                const std::string key = line.substr(0, equals);
                const int value = std::atoi(line.c_str() + equals + 1);
                if (key == "X")
                    window.x = value;
                else if (key == "Y")
                    window.y = value;
                else if (key == "WIDTH")
                    window.width = value;
                else if (key == "HEIGHT")
                    window.height = value;
            }
            windows.push_back(window);
        }
        return windows;
    }

    std::optional<XWindow> PanelWindowOfSize(std::pair<int, int> size)
    {
        for (const XWindow& window : PanelWindows())
            if (window.width == size.first && window.height == size.second)
                return window;
        return std::nullopt;
    }

    // The tray icon: the control panel's one small mapped window.
    std::optional<XWindow> TrayIcon()
    {
        for (const XWindow& window : PanelWindows())
            if (window.width > 0 && window.width <= 64 && window.height <= 64)
                return window;
        return std::nullopt;
    }

    void StartDaemon()
    {
        m_daemon = std::make_unique<DaemonSandbox>();
        ASSERT_EQ(m_daemon->SetPassword(kRightPassword), 0);
        m_daemon->Start();
        // The desktop user reaches the socket and the list files.
        ::chmod(m_daemon->Root().c_str(), 0755);
    }

    void MakeInstall()
    {
        namespace fs = std::filesystem;
        ::chmod(m_install.Path().c_str(), 0755);
        fs::create_directories(m_install / "bin");
        fs::create_directories(m_install / "skins");
        fs::copy_file(WINOSTREL_PATH, m_install / "bin/winostrel");
        fs::copy(OSTREL_SKIN_DIR, m_install / "skins/base", fs::copy_options::recursive);
        fs::create_directory_symlink(m_daemon->DataFolder(), m_install / "data");
        for (const char* folder : {"home", "runtime"}) {
            fs::create_directories(m_install / folder);
            ASSERT_EQ(::chown((m_install / folder).c_str(), m_uid, m_gid), 0);
            ::chmod((m_install / folder).c_str(), 0700);
        }
    }

    // Xvfb picks a free display number itself and writes it to a pipe, so
    // that stale lock files of servers that died long ago never get in the way.
    void StartX()
    {
        int pipeFds[2];
        ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
        ChildOptions options;
        options.arguments = {m_programs["Xvfb"].string(), "-displayfd", std::to_string(pipeFds[1]), "-screen", "0",
                             "1024x768x24", "-nolisten", "tcp", "-ac"};
        options.environment = {"PATH=/usr/bin:/bin"};
        options.logFile = m_install / "xvfb.log";
        options.inheritedFd = pipeFds[1];
        m_xvfb = Child(options);
        ::close(pipeFds[1]);
        const std::string number = ReadLineWithin(pipeFds[0], 15s);
        ::close(pipeFds[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not start: " << ReadTestFile(m_install / "xvfb.log");
        m_display = ":" + number;

        ChildOptions tray;
        tray.arguments = {m_programs["trayer"].string(), "--edge", "top", "--align", "right", "--widthtype",
                          "request", "--height", "32", "--SetDockType", "false"};
        tray.environment = XEnvironment();
        tray.logFile = m_install / "trayer.log";
        m_trayer = Child(tray);
        ASSERT_TRUE(WaitUntil([&] { return !Xdotool({"search", "--onlyvisible", "--name", "panel"}).empty(); }, 15s))
            << "the tray host did not come up";
    }

    void StartPanel(const std::filesystem::path& sysroot) { m_panel = PanelProcess(sysroot, "winostrel.log"); }

    // The control panel as the desktop user, in bin/, on the test's display.
    Child PanelProcess(const std::filesystem::path& sysroot, const std::string& logName)
    {
        ChildOptions options;
        options.arguments = {"./winostrel"};
        options.environment = {"DISPLAY=" + m_display,
                               "HOME=" + (m_install / "home").string(),
                               "XDG_RUNTIME_DIR=" + (m_install / "runtime").string(),
                               "OSTREL_SYSROOT=" + sysroot.string(),
                               "QT_QPA_PLATFORM=xcb",
                               // A recording xdg-open, when a test puts one there, comes first.
                               "PATH=" + (m_install / "fakebin").string() + ":/usr/bin:/bin"};
        options.workingDirectory = m_install / "bin";
        options.logFile = m_install / logName;
        options.uid = m_uid;
        options.gid = m_gid;
        return Child(options);
    }

    // How many tray icons the control panel shows.
    std::size_t TrayIconCount()
    {
        std::size_t count = 0;
        for (const XWindow& window : PanelWindows())
            count += window.width > 0 && window.width <= 64 && window.height <= 64 ? 1 : 0;
        return count;
    }

    void DoubleClick(const XWindow& window)
    {
        Xdotool({"mousemove", "--window", window.id, "8", "8", "click", "--repeat", "2", "--delay", "100", "1"});
    }

    // Types into the prompt's field and presses its OK button, both at their
    // template places.
    void AnswerPrompt(const XWindow& prompt, const std::string& text)
    {
        const int cx = GetSystemMetrics(SystemMetric::SM_CXFRAME);
        const int top = GetSystemMetrics(SystemMetric::SM_CYFRAME) + GetSystemMetrics(SystemMetric::SM_CYSIZE);
        const DialogTemplate& dialog = DialogTemplateOf(IDD_PASSWORD);
        const PixelRect edit = ControlPixels(dialog, *FindControlTemplate(dialog, IDC_PASSWORD));
        Xdotool({"mousemove", "--window", prompt.id, std::to_string(cx + edit.x + 20),
                 std::to_string(top + edit.y + edit.height / 2), "click", "1"});
        Xdotool({"type", "--delay", "30", text});
        // The OK button: 80 x 22 at client (45, 50).
        Xdotool({"mousemove", "--window", prompt.id, std::to_string(cx + 45 + 40), std::to_string(top + 50 + 11),
                 "click", "1"});
    }

    // Keeps a screenshot of a window in the build folder.
    void GrabWindow(const XWindow& target, const char* name) const
    {
        const std::filesystem::path shot = std::filesystem::path(E2E_ARTEFACT_DIR) / name;
        std::filesystem::remove(shot);
        const RunResult grabbed = RunCapture({E2E_SCREENSHOT_PATH, shot.string(), std::to_string(target.x),
                                              std::to_string(target.y), std::to_string(target.width),
                                              std::to_string(target.height)},
                                             XEnvironment(), 20s);
        EXPECT_EQ(grabbed.status, 0) << name;
        EXPECT_FALSE(QImage(QString::fromStdString(shot.string())).isNull()) << name;
    }

    std::string PanelLog() const { return ReadTestFile(m_install / "winostrel.log"); }

    // The tray icon is there and the start-up handshake is over (its last
    // request reached the daemon): clicks on the icon are not held back.
    bool WaitUntilReady()
    {
        return WaitUntil(
            [&] {
                return !m_panel.Running() ||
                       (TrayIcon().has_value() && m_daemon->LogText().find("SET_STARTUP_LINK") != std::string::npos);
            },
            30s);
    }

    // Double-clicks the tray icon and answers the prompt with the right
    // password: the shown main window.
    std::optional<XWindow> ShowMainWindow(const XWindow& icon)
    {
        DoubleClick(icon);
        std::optional<XWindow> prompt;
        if (!WaitUntil([&] { return (prompt = PanelWindowOfSize(WindowSizeOf(IDD_PASSWORD))).has_value(); }, 15s))
            return std::nullopt;
        AnswerPrompt(*prompt, kRightPassword);
        std::optional<XWindow> window;
        WaitUntil([&] { return (window = PanelWindowOfSize(WindowSizeOf(IDD_WINOSTREL_DIALOG))).has_value(); }, 15s);
        return window;
    }

    // X, the tray host and the control panel, whose main window is then
    // shown with the right password.
    void StartShownPanel(std::optional<XWindow>& window)
    {
        ASSERT_NO_FATAL_FAILURE(StartX());
        StartPanel(m_daemon->Sysroot());
        ASSERT_TRUE(WaitUntilReady());
        ASSERT_TRUE(m_panel.Running()) << "winostrel ended:\n" << PanelLog();
        window = ShowMainWindow(*TrayIcon());
        ASSERT_TRUE(window.has_value()) << "the main window did not open:\n" << PanelLog();
        std::this_thread::sleep_for(500ms);
    }

    // Where the main window's controls are, in the window's own pixels.
    MainLayout ControlsOf(const XWindow& window) const
    {
        const std::array<const char*, kToolbarButtonCount> images{"mainmenu.bmp", "add.bmp",     "delete.bmp",
                                                                  "start.bmp",    "stop.bmp",    "stopall.bmp",
                                                                  "aboutbutton.bmp"};
        std::array<ButtonSize, kToolbarButtonCount> sizes{};
        for (std::size_t index = 0; index < images.size(); ++index) {
            const QImage image(QString::fromLatin1(OSTREL_SKIN_DIR "/") + QString::fromLatin1(images[index]));
            sizes[index] = {image.width(), image.height()};
        }
        const int cx = GetSystemMetrics(SystemMetric::SM_CXFRAME);
        const int top = GetSystemMetrics(SystemMetric::SM_CYFRAME) + GetSystemMetrics(SystemMetric::SM_CYSIZE);
        MainLayout layout = ComputeMainLayout(window.width - 2 * cx, window.height - top - cx, sizes);
        auto shift = [&](PixelRect& rect) {
            rect.x += cx;
            rect.y += top;
        };
        for (PixelRect& button : layout.buttons)
            shift(button);
        shift(layout.tree);
        shift(layout.list);
        return layout;
    }

    void ClickAt(const XWindow& window, int x, int y, int clicks = 1)
    {
        Xdotool({"mousemove", "--window", window.id, std::to_string(x), std::to_string(y), "click", "--repeat",
                 std::to_string(clicks), "--delay", "120", "1"});
    }

    void ClickButton(const XWindow& window, int index)
    {
        const PixelRect button = ControlsOf(window).buttons[static_cast<std::size_t>(index)];
        ClickAt(window, button.x + button.width / 2, button.y + button.height / 2);
    }

    // The first row of the item list, below its header.
    void ClickFirstRow(const XWindow& window, int clicks = 1)
    {
        const PixelRect list = ControlsOf(window).list;
        ClickAt(window, list.x + 40, list.y + 34, clicks);
    }

    // Selects a tree item from the root with the keyboard: the root row is
    // clicked, then each key in turn.
    void TreeKeys(const XWindow& window, const std::vector<std::string>& keys)
    {
        const PixelRect tree = ControlsOf(window).tree;
        ClickAt(window, tree.x + 40, tree.y + 10);
        for (const std::string& key : keys) {
            Xdotool({"key", key});
            std::this_thread::sleep_for(150ms);
        }
        std::this_thread::sleep_for(500ms);
    }

    // Clicks a control of a skinned dialog at its template place.
    void ClickControl(const XWindow& dialog, int templateId, int controlId)
    {
        const int cx = GetSystemMetrics(SystemMetric::SM_CXFRAME);
        const int top = GetSystemMetrics(SystemMetric::SM_CYFRAME) + GetSystemMetrics(SystemMetric::SM_CYSIZE);
        const DialogTemplate& tmpl = DialogTemplateOf(templateId);
        const PixelRect control = ControlPixels(tmpl, *FindControlTemplate(tmpl, controlId));
        ClickAt(dialog, cx + control.x + control.width / 2, top + control.y + control.height / 2);
        std::this_thread::sleep_for(200ms);
    }

    // A mapped window of the control panel that is none of `known`.
    std::optional<XWindow> NewWindow(const std::set<std::string>& known)
    {
        for (const XWindow& candidate : PanelWindows())
            if (!known.contains(candidate.id))
                return candidate;
        return std::nullopt;
    }

    // The add dialog, opened from the Add button.
    void OpenAddDialog(const XWindow& window, std::optional<XWindow>& dialog)
    {
        ClickButton(window, 1);
        ASSERT_TRUE(WaitUntil([&] { return (dialog = PanelWindowOfSize(WindowSizeOf(IDD_ADD_ITEM))).has_value(); },
                              10s))
            << "no add dialog:\n" << PanelLog();
        std::this_thread::sleep_for(500ms);
    }

    // The window the add dialog's "..." button opens (a chooser or the drive
    // dialog); `known` gets the windows that were there before.
    void Browse(const XWindow& dialog, std::set<std::string>& known, std::optional<XWindow>& browser)
    {
        for (const XWindow& shown : PanelWindows())
            known.insert(shown.id);
        ClickControl(dialog, IDD_ADD_ITEM, IDC_BROWSE);
        ASSERT_TRUE(WaitUntil([&] { return (browser = NewWindow(known)).has_value(); }, 10s)) << "nothing opened";
        std::this_thread::sleep_for(800ms);
    }

    // Opens the add dialog from the Add button, clicks the type and
    // protection toggles given (the dialog starts with the tree's category
    // chosen), browses to `hostPath` by typing it into the chooser, and
    // confirms with Enter.
    void AddThroughDialog(const XWindow& window, const std::vector<int>& toggles, const std::string& hostPath,
                          const std::string& screenshot)
    {
        std::optional<XWindow> dialog;
        ASSERT_NO_FATAL_FAILURE(OpenAddDialog(window, dialog));
        for (const int toggle : toggles)
            ClickControl(*dialog, IDD_ADD_ITEM, toggle);
        std::set<std::string> known;
        std::optional<XWindow> chooser;
        ASSERT_NO_FATAL_FAILURE(Browse(*dialog, known, chooser));
        Xdotool({"type", "--delay", "20", hostPath});
        Xdotool({"key", "Return"});
        ASSERT_TRUE(WaitUntil([&] { return !NewWindow(known).has_value(); }, 10s)) << "the chooser stayed open";
        std::this_thread::sleep_for(300ms);
        if (!screenshot.empty())
            GrabWindow(*dialog, screenshot.c_str());
        Xdotool({"key", "Return"});
        ASSERT_TRUE(WaitUntil([&] { return !PanelWindowOfSize(WindowSizeOf(IDD_ADD_ITEM)).has_value(); }, 10s))
            << "the add dialog stayed open";
    }

    std::map<std::string, std::filesystem::path> m_programs;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    std::unique_ptr<DaemonSandbox> m_daemon;
    TempFolder m_install;
    std::string m_display;
    Child m_xvfb;
    Child m_trayer;
    Child m_panel;
};

TEST_F(ControlPanelEndToEnd, TrayPasswordShowsTheSkinnedWindowAndTheTrayMenuExits)
{
    ASSERT_NO_FATAL_FAILURE(StartDaemon());
    ASSERT_NO_FATAL_FAILURE(MakeInstall());
    ASSERT_NO_FATAL_FAILURE(StartX());
    StartPanel(m_daemon->Sysroot());
    const auto mainSize = WindowSizeOf(IDD_WINOSTREL_DIALOG);
    const auto promptSize = WindowSizeOf(IDD_PASSWORD);

    // Hidden at start: the tray icon is all there is.
    ASSERT_TRUE(WaitUntilReady());
    ASSERT_TRUE(m_panel.Running()) << "winostrel ended:\n" << PanelLog();
    const XWindow icon = *TrayIcon();
    EXPECT_FALSE(PanelWindowOfSize(mainSize).has_value()) << "the main window must start hidden";

    // A wrong password keeps the window hidden.
    DoubleClick(icon);
    std::optional<XWindow> prompt;
    ASSERT_TRUE(WaitUntil([&] { return (prompt = PanelWindowOfSize(promptSize)).has_value(); }, 15s))
        << "no password prompt after a double-click on the tray icon:\n" << PanelLog();
    AnswerPrompt(*prompt, "Wrong-Pass");
    ASSERT_TRUE(WaitUntil([&] { return !PanelWindowOfSize(promptSize).has_value(); }, 10s));
    std::this_thread::sleep_for(1500ms);
    EXPECT_FALSE(PanelWindowOfSize(mainSize).has_value()) << "shown after a wrong password";
    ASSERT_TRUE(m_panel.Running());

    // The right one shows the skinned window.
    DoubleClick(icon);
    ASSERT_TRUE(WaitUntil([&] { return (prompt = PanelWindowOfSize(promptSize)).has_value(); }, 15s));
    AnswerPrompt(*prompt, kRightPassword);
    std::optional<XWindow> window;
    ASSERT_TRUE(WaitUntil([&] { return (window = PanelWindowOfSize(mainSize)).has_value(); }, 15s))
        << "the main window did not open for the right password:\n" << PanelLog();
    std::this_thread::sleep_for(500ms);

    // The screenshot is kept in the build folder.
    const std::filesystem::path shot = std::filesystem::path(E2E_ARTEFACT_DIR) / "e2e-main-window.png";
    std::filesystem::remove(shot);
    const RunResult grabbed = RunCapture({E2E_SCREENSHOT_PATH, shot.string(), std::to_string(window->x),
                                          std::to_string(window->y), std::to_string(window->width),
                                          std::to_string(window->height)},
                                         XEnvironment(), 20s);
    ASSERT_EQ(grabbed.status, 0);
    QImage image(QString::fromStdString(shot.string()));
    ASSERT_EQ(image.size(), QSize(mainSize.first, mainSize.second));
    // The skin's title bar above, the flat background in the client area.
    const QImage titleBar(QStringLiteral(OSTREL_SKIN_DIR "/titlebar.bmp"));
    const int cx = GetSystemMetrics(SystemMetric::SM_CXFRAME);
    const int cy = GetSystemMetrics(SystemMetric::SM_CYFRAME);
    const int s = GetSystemMetrics(SystemMetric::SM_CYSIZE);
    EXPECT_EQ(image.pixel(mainSize.first / 2, cy + 9) & 0xFFFFFF, titleBar.pixel(38, 9) & 0xFFFFFF);
    EXPECT_EQ(image.pixel(cx + 5, cy + s + 5) & 0xFFFFFF, 0xEBEBEBu);
    ASSERT_TRUE(m_panel.Running());

    // The "Main Menu" button opens the drawn main menu with its top-left
    // corner at the button's centre; "&Option", then "Change Password",
    // opens the password change dialog.
    {
        const QImage button(QStringLiteral(OSTREL_SKIN_DIR "/mainmenu.bmp"));
        ASSERT_FALSE(button.isNull());
        const int centreX = cx + 20 + button.width() / 2;
        const int centreY = cy + s + 10 + button.height() / 2;
        const std::set<std::string> before{icon.id, window->id};
        Xdotool({"mousemove", "--window", window->id, std::to_string(centreX), std::to_string(centreY), "click", "1"});
        std::optional<XWindow> mainMenu;
        ASSERT_TRUE(WaitUntil([&] {
            for (const XWindow& candidate : PanelWindows())
                if (!before.contains(candidate.id))
                    mainMenu = candidate;
            return mainMenu.has_value();
        }, 10s)) << "no main menu:\n" << PanelLog();
        EXPECT_EQ(mainMenu->x, window->x + centreX);
        EXPECT_EQ(mainMenu->y, window->y + centreY);
        std::this_thread::sleep_for(300ms);
        GrabWindow(*mainMenu, "e2e-main-menu.png");
        Xdotool({"key", "o"});
        std::this_thread::sleep_for(300ms);
        Xdotool({"key", "Return"});
        const auto changeSize = WindowSizeOf(IDD_CHANGE_PASSWORD);
        std::optional<XWindow> change;
        ASSERT_TRUE(WaitUntil([&] { return (change = PanelWindowOfSize(changeSize)).has_value(); }, 10s))
            << "no change password dialog:\n" << PanelLog();
        Xdotool({"key", "Escape"});
        ASSERT_TRUE(WaitUntil([&] { return !PanelWindowOfSize(changeSize).has_value(); }, 10s));
    }

    // The tray menu's "E&xit" with the accepted password: the "Exit"
    // question, Yes, and the daemon lifts the protection and lets it go.
    const std::set<std::string> known{icon.id, window->id};
    auto newWindow = [&]() -> std::optional<XWindow> {
        for (const XWindow& candidate : PanelWindows())
            if (!known.contains(candidate.id))
                return candidate;
        return std::nullopt;
    };
    Xdotool({"mousemove", "--window", icon.id, "8", "8", "click", "3"});
    std::optional<XWindow> menu;
    ASSERT_TRUE(WaitUntil([&] { return (menu = newWindow()).has_value(); }, 10s)) << "no tray menu";
    std::this_thread::sleep_for(1s);
    GrabWindow(*menu, "e2e-tray-menu.png");
    Xdotool({"key", "x"});
    std::optional<XWindow> question;
    ASSERT_TRUE(WaitUntil([&] { return (question = newWindow()).has_value() && question->id != menu->id; }, 10s))
        << "no exit question";
    Xdotool({"mousemove", "--window", question->id, "10", "10", "click", "1"});
    Xdotool({"key", "Return"});
    const std::optional<int> status = m_panel.WaitExit(15s);
    ASSERT_TRUE(status.has_value()) << "winostrel did not end after the accepted exit:\n" << PanelLog();
    EXPECT_EQ(*status, 0);
    DeviceClient client;
    ASSERT_TRUE(client.Connect(m_daemon->SocketPath()));
    const DeviceClient::Answer state = client.Call(IOCTL_GET_STATE, {}, 0);
    ASSERT_EQ(state.output.size(), 4u);
    EXPECT_EQ(state.output[0], kStateNeedsList) << "the daemon saw the accepted exit";
}

bool IsImmutable(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    int flags = 0;
    const bool read = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    ::close(fd);
    return read && (flags & FS_IMMUTABLE_FL) != 0;
}

bool CanOpen(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0)
        ::close(fd);
    return fd >= 0;
}

// Items added through the protocol are listed by the window, paused, resumed
// and deleted from its buttons with the effect on disk, a full-protected
// folder's contents are shown, and a protected file opens for ten seconds.
TEST_F(ControlPanelEndToEnd, ItemListAndItemCommandsActOnTheRealDaemon)
{
    ASSERT_NO_FATAL_FAILURE(StartDaemon());
    ASSERT_NO_FATAL_FAILURE(MakeInstall());
    namespace fs = std::filesystem;
    const fs::path docs = m_daemon->DriveC() / "Docs";
    const fs::path vault = m_daemon->DriveC() / "Vault";
    const fs::path note = m_daemon->DriveC() / "Notes/note.txt";
    fs::create_directories(docs);
    fs::create_directories(vault / "Inner");
    WriteTestFile(vault / "a.txt", "a");
    fs::create_directories(note.parent_path());
    WriteTestFile(note, "released");
    ::chmod(m_daemon->DriveC().c_str(), 0755);

    // The recording opener: what the released file holds, read as the
    // desktop user, while it is released.
    fs::create_directories(m_install / "fakebin");
    const fs::path record = m_install / "home/opened.txt";
    WriteTestFile(m_install / "fakebin/xdg-open", "#!/bin/sh\ncat \"$1\" > " + record.string() + "\n");
    fs::permissions(m_install / "fakebin/xdg-open", fs::perms::owner_all | fs::perms::group_read |
                                                       fs::perms::group_exec | fs::perms::others_read |
                                                       fs::perms::others_exec);

    DeviceClient client;
    ASSERT_TRUE(client.Connect(m_daemon->SocketPath()));
    const std::string password = ScramblePassword(kRightPassword);
    ASSERT_TRUE(client.SendText(IOCTL_ADD_ITEM, FormatAddRecord("C:\\Docs\\", password, WriteFolder)));
    ASSERT_TRUE(client.SendText(IOCTL_ADD_ITEM, FormatAddRecord("C:\\Vault\\", password, FullFolder)));
    ASSERT_TRUE(client.SendText(IOCTL_ADD_ITEM, FormatAddRecord("C:\\Notes\\note.txt", password, FullFile)));
    ASSERT_TRUE(IsImmutable(docs));
    ASSERT_FALSE(CanOpen(note));

    std::optional<XWindow> window;
    ASSERT_NO_FATAL_FAILURE(StartShownPanel(window));

    // Full Protected > Forlder, then into the folder the desktop user cannot
    // list: the daemon lists it.
    TreeKeys(*window, {"Right", "Down", "Right", "Down", "Down"});
    GrabWindow(*window, "e2e-item-list.png");
    ClickFirstRow(*window, 2);
    std::this_thread::sleep_for(1s);
    GrabWindow(*window, "e2e-folder-view.png");
    EXPECT_TRUE(m_panel.Running()) << PanelLog();

    // Full Protected > File: a double-click opens the file while it is
    // released, and ten seconds later it is protected again.
    TreeKeys(*window, {"Down", "Down"});
    ClickFirstRow(*window, 2);
    ASSERT_TRUE(WaitUntil([&] { return ReadTestFile(record) == "released"; }, 10s))
        << "the opener did not read the released file:\n" << PanelLog();
    EXPECT_TRUE(WaitUntil([&] { return !CanOpen(note); }, 20s)) << "protected again after the release";

    // Write Protected > Forlder: pause makes the folder writable, resume
    // makes it immutable again, delete lifts it and the item goes.
    TreeKeys(*window, {"Down", "Down", "Down", "Down", "Down", "Right", "Down", "Down"});
    ClickFirstRow(*window);
    ClickButton(*window, 4);
    EXPECT_TRUE(WaitUntil([&] { return !IsImmutable(docs); }, 10s)) << "pause left the folder immutable";
    ClickButton(*window, 3);
    EXPECT_TRUE(WaitUntil([&] { return IsImmutable(docs); }, 10s)) << "resume left the folder writable";
    ClickButton(*window, 2);
    EXPECT_TRUE(WaitUntil([&] { return !IsImmutable(docs); }, 10s)) << "delete left the folder immutable";
    const auto states = client.Call(IOCTL_GET_ITEM_STATES, TextWithNul(password), kMaxQueryAnswerOutput);
    const auto items = DecodeItemStates(states.output);
    ASSERT_TRUE(items.has_value());
    for (const ItemStateEntry& item : *items)
        EXPECT_NE(item.path, "C:\\Docs\\") << "the deleted item is still held";
    EXPECT_TRUE(m_panel.Running()) << PanelLog();
    ClearImmutableTree(m_daemon->DriveC());
}

// The add dialog protects a folder and a file for real; a second add of the
// same folder sends nothing; the drive dialog lists the drives.
TEST_F(ControlPanelEndToEnd, AddDialogProtectsWhatTheUserChooses)
{
    ASSERT_NO_FATAL_FAILURE(StartDaemon());
    ASSERT_NO_FATAL_FAILURE(MakeInstall());
    namespace fs = std::filesystem;
    const fs::path folder = m_daemon->DriveC() / "Chosen";
    const fs::path file = m_daemon->DriveC() / "Papers/secret.txt";
    fs::create_directories(folder);
    fs::create_directories(file.parent_path());
    WriteTestFile(file, "secret");
    for (const fs::path& path : {m_daemon->DriveC(), folder, file.parent_path()})
        ::chmod(path.c_str(), 0755);

    std::optional<XWindow> window;
    ASSERT_NO_FATAL_FAILURE(StartShownPanel(window));
    // Write Protected > Forlder: the add dialog starts with Folder and Write
    // Protect chosen.
    TreeKeys(*window, {"Right", "Down", "Down", "Right", "Down", "Down"});

    ASSERT_NO_FATAL_FAILURE(
        AddThroughDialog(*window, {}, folder.string(), "e2e-add-dialog.png"));
    EXPECT_TRUE(WaitUntil([&] { return IsImmutable(folder); }, 10s)) << "the folder is not protected:\n"
                                                                      << PanelLog();
    GrabWindow(*window, "e2e-added-folder.png");

    ASSERT_NO_FATAL_FAILURE(
        AddThroughDialog(*window, {IDC_ITEM_FILE, IDC_WRITE_PROTECT, IDC_FULL_PROTECT}, file.string(), ""));
    EXPECT_TRUE(WaitUntil([&] { return !CanOpen(file); }, 10s)) << "the file can still be opened";

    // The same folder again: found in the list, nothing goes to the daemon,
    // which would log a refusal.
    ASSERT_NO_FATAL_FAILURE(AddThroughDialog(*window, {}, folder.string(), ""));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(m_daemon->LogText().find("ADD_ITEM refused"), std::string::npos) << m_daemon->LogText();

    // The drive dialog, for its screenshot, then cancelled.
    std::optional<XWindow> dialog;
    ASSERT_NO_FATAL_FAILURE(OpenAddDialog(*window, dialog));
    ClickControl(*dialog, IDD_ADD_ITEM, IDC_ITEM_DRIVE);
    std::set<std::string> known;
    std::optional<XWindow> drives;
    ASSERT_NO_FATAL_FAILURE(Browse(*dialog, known, drives));
    GrabWindow(*drives, "e2e-drive-dialog.png");
    Xdotool({"key", "Escape"});
    std::this_thread::sleep_for(300ms);
    Xdotool({"key", "Escape"});
    EXPECT_TRUE(m_panel.Running()) << PanelLog();
    ClearImmutableTree(m_daemon->DriveC());
}

// With nothing listening on the daemon's socket the program says so and ends
// with status 1; as root it does not start at all.
TEST_F(ControlPanelEndToEnd, NoDaemonEndsWithStatusOneAndRootIsRefused)
{
    ASSERT_NO_FATAL_FAILURE(StartDaemon());
    ASSERT_NO_FATAL_FAILURE(MakeInstall());
    ASSERT_NO_FATAL_FAILURE(StartX());
    m_daemon->Kill();
    const std::filesystem::path emptySysroot = m_install / "empty-sysroot";
    std::filesystem::create_directories(emptySysroot);
    StartPanel(emptySysroot);
    std::optional<XWindow> box;
    ASSERT_TRUE(WaitUntil([&] {
        for (const XWindow& window : PanelWindows())
            if (window.width > 64)
                box = window;
        return box.has_value() || !m_panel.Running();
    }, 20s));
    ASSERT_TRUE(box.has_value()) << "no message box:\n" << PanelLog();
    EXPECT_FALSE(TrayIcon().has_value() && TrayIcon()->id == box->id);
    Xdotool({"mousemove", "--window", box->id, "10", "10", "click", "1"});
    Xdotool({"key", "Return"});
    const std::optional<int> status = m_panel.WaitExit(15s);
    ASSERT_TRUE(status.has_value()) << "still running after the open failure:\n" << PanelLog();
    EXPECT_EQ(*status, 1);

    const RunResult asRoot = RunCapture({(m_install / "bin/winostrel").string()},
                                        {"DISPLAY=" + m_display, "PATH=/usr/bin:/bin"}, 20s, true);
    EXPECT_EQ(asRoot.status, 1);
    EXPECT_NE(asRoot.output.find("does not run as root"), std::string::npos) << asRoot.output;
}

// One control panel per user and display: a second start hands over to the
// running one, whose password prompt comes up, and ends with 0; after the
// first was killed with SIGKILL (its socket left behind) a new start runs.
TEST_F(ControlPanelEndToEnd, ASecondStartHandsOverAndAKilledPanelIsReplaced)
{
    ASSERT_NO_FATAL_FAILURE(StartDaemon());
    ASSERT_NO_FATAL_FAILURE(MakeInstall());
    ASSERT_NO_FATAL_FAILURE(StartX());
    StartPanel(m_daemon->Sysroot());
    ASSERT_TRUE(WaitUntilReady());
    ASSERT_TRUE(m_panel.Running()) << "winostrel ended:\n" << PanelLog();
    ASSERT_FALSE(PanelWindowOfSize(WindowSizeOf(IDD_PASSWORD)).has_value());

    Child second = PanelProcess(m_daemon->Sysroot(), "second.log");
    const std::optional<int> status = second.WaitExit(20s);
    ASSERT_TRUE(status.has_value()) << "the second start kept running:\n" << ReadTestFile(m_install / "second.log");
    EXPECT_EQ(*status, 0) << ReadTestFile(m_install / "second.log");
    std::optional<XWindow> prompt;
    EXPECT_TRUE(WaitUntil([&] { return (prompt = PanelWindowOfSize(WindowSizeOf(IDD_PASSWORD))).has_value(); }, 15s))
        << "the running panel showed no password prompt:\n" << PanelLog();
    EXPECT_EQ(TrayIconCount(), 1u);
    EXPECT_TRUE(m_panel.Running());
    if (prompt)
        GrabWindow(*prompt, "e2e-handover-prompt.png");

    ::kill(m_panel.Pid(), SIGKILL);
    ASSERT_TRUE(m_panel.WaitExit(10s).has_value());
    ASSERT_TRUE(std::filesystem::exists(m_install / "runtime" / ("winostrel-" + std::to_string(m_uid) + "-_" +
                                                                 m_display.substr(1))))
        << "no socket was left behind to test the restart with";
    ASSERT_TRUE(WaitUntil([&] { return PanelWindows().empty(); }, 15s)) << "the killed panel's windows stayed";
    StartPanel(m_daemon->Sysroot());
    EXPECT_TRUE(WaitUntil([&] { return TrayIcon().has_value() || !m_panel.Running(); }, 30s));
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(m_panel.Running()) << "the new start ended:\n" << PanelLog();
    EXPECT_EQ(TrayIconCount(), 1u);
}

} // namespace
