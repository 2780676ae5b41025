/*
 * Sets up the main window against a fake daemon, reached through a recording device server on a
 * socket inside an install layout of its own. The constructor points OSTREL_SYSROOT and
 * XDG_CONFIG_HOME into the layout, Start brings up server and window and runs start-up, and
 * ShowWithRightPassword opens the window from the tray through a scripted password prompt.
 * FakeDaemon decides each answer: first an optional override, then a state sequence for the
 * handshake, password checks against the scrambled wire form, and success for other codes. m_nMark
 * moves forward after each stage, so Sent and SentCodes return only the requests that came later.
 */
#pragma once

// The main window against a recording stand-in for the daemon, in an install
// layout of its own, for the offscreen tests of the window.
#include "app/CMainDlg.h"
#include "dialogs/ModalScript.h"
#include "dialogs/WorkingLayout.h"
#include "platform/SpecialFolders.h"
#include "protocol/ControlCodes.h"
#include "protocol/PasswordTransform.h"
#include "res/ResourceIds.h"
#include "skin/CSkinButton.h"
#include "skin/SkinFrame.h"
#include "support/RecordingDeviceServer.h"

#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

using Bytes = std::vector<std::uint8_t>;

inline Bytes WithNul(std::string_view text)
{
    Bytes bytes(text.begin(), text.end());
    // On the wire a text ends with one zero byte.
    bytes.push_back(0);
    return bytes;
}

inline Bytes ScrambledWire(std::string_view typed)
{
    // This is the exact byte form that Answer compares password requests against.
    return WithNul(ScramblePassword(typed));
}

// The daemon's side of the conversation: a state sequence for the handshake,
// one password, and what it answers to each code.
class FakeDaemon {
public:
    // Each IOCTL_GET_STATE query takes the next entry, and the last entry repeats from then on.
    std::vector<std::uint32_t> states{kStateReady};
    bool initListOk = true;
    bool changeOk = true;
    // Consulted first; nothing falls through to the answers below.
    std::function<std::optional<ScriptedAnswer>(const RecordedRequest&)> answerOverride;

    explicit FakeDaemon(std::string password) : m_password(std::move(password)) {}

    ScriptedAnswer Answer(const RecordedRequest& request)
    {
        // The override runs under this lock, so an override that waits, as in the slow-daemon
        // test, holds back every other request until it returns.
        std::lock_guard lock(m_mutex);
        if (answerOverride) {
            if (auto answer = answerOverride(request))
                return *answer;
        }
        switch (request.code) {
        case IOCTL_GET_STATE: {
            // The index is taken before the increment and capped at the last entry: with two
            // states, queries 0, 1 and 2 get entries 0, 1 and 1.
            const std::uint32_t state = states.at(std::min(m_nStateQueries++, states.size() - 1));
            return StateAnswer(state);
        }
        case IOCTL_INIT_LIST:
            return ScriptedAnswer{initListOk ? 1u : 0u, {}};
        case IOCTL_CHECK_PASSWORD:
        case IOCTL_EXIT:
            // Checking the password and exiting both succeed only with the exact scrambled
            // password followed by NUL.
            return ScriptedAnswer{request.input == ScrambledWire(m_password) ? 1u : 0u, {}};
        case IOCTL_CHANGE_PASSWORD:
            return ScriptedAnswer{changeOk ? 1u : 0u, {}};
        default:
            // Any code without a case here succeeds with no output.
            return ScriptedAnswer{1, {}};
        }
    }

private:
    std::mutex m_mutex;
    std::string m_password;
    std::size_t m_nStateQueries = 0;
};

class CountingSleeper final : public Sleeper {
public:
    // Records each requested pause instead of sleeping, so waits cost the tests no time.
    void SleepMs(unsigned milliseconds) override { sleeps.push_back(milliseconds); }
    std::vector<unsigned> sleeps;
};

inline void Click(QWidget& widget)
{
    QTest::mouseClick(&widget, Qt::LeftButton, {}, QPoint(widget.width() / 2, widget.height() / 2));
}

// Types into the password prompt and presses OK, or presses Cancel.
inline ModalScript::Step TypePassword(const std::string& text)
{
    return [text](QWidget* widget) {
        auto* dialog = qobject_cast<CPasswordDlg*>(widget);
        // Any window other than the password prompt is closed, so the script cannot hang on it.
        if (dialog == nullptr) {
            widget->close();
            return;
        }
        dialog->PasswordEdit().setText(QString::fromStdString(text));
        Click(dialog->OkButton());
    };
}

inline ModalScript::Step CancelPrompt()
{
    return [](QWidget* widget) {
        auto* dialog = qobject_cast<CPasswordDlg*>(widget);
        if (dialog != nullptr) {
            Click(dialog->CancelButton());
        } else {
            widget->close();
        }
    };
}

// The fake daemon's password, and the one ShowWithRightPassword types.
inline const char* const kRight = "Right-Pass";

class MainDlgFixture : public ::testing::Test {
protected:
    MainDlgFixture()
    {
        m_layout.CopyDefaultSkin(OSTREL_SKIN_DIR);
        // The window finds the sysroot and its config through these variables, so each test gets a
        // fresh copy of both.
        qputenv("OSTREL_SYSROOT", QByteArray::fromStdString((m_layout.Root() / "sysroot").string()));
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((m_layout.Root() / "config").string()));
    }

    ~MainDlgFixture() override
    {
        // The window is destroyed before the server it talks to, and the variables are cleared
        // only after both are gone.
        m_dlg.reset();
        m_server.reset();
        qunsetenv("OSTREL_SYSROOT");
        qunsetenv("XDG_CONFIG_HOME");
    }

    std::filesystem::path Socket() const { return m_layout.Root() / "run/Ostrel.vxd"; }

    void StartServer()
    {
        m_server = std::make_unique<RecordingDeviceServer>(
            Socket(), [this](const RecordedRequest& request) { return m_daemon.Answer(request); });
    }

    void MakeWindow()
    {
        m_dlg = std::make_unique<CMainDlg>(m_sleeper, Socket());
        m_dlg->SetFrameImages(LoadFrameImages(QString::fromStdString(m_layout.Skin().string())));
    }

    // A running program: daemon up, start-up done, window hidden.
    void Start()
    {
        StartServer();
        MakeWindow();
        // Start-up has to succeed; if it fails, the ASSERT ends the calling test's setup step at
        // this point.
        ASSERT_TRUE(m_dlg->OnInitDialog());
        // Start-up traffic is skipped, so Sent begins after it.
        m_nMark = m_server->Requests().size();
    }

    // Brings the window up from the tray with the right password.
    void ShowWithRightPassword()
    {
        ModalScript script;
        script.Then(TypePassword(kRight));
        m_dlg->OnTrayNotify(kTrayIconId, WM_LBUTTONDBLCLK);
        ASSERT_TRUE(script.Finished());
        ASSERT_TRUE(m_dlg->isVisible());
        // The window must be visible and exposed before rows and clicks can be tested offscreen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_dlg.get()));
        m_nMark = m_server->Requests().size();
    }

    // The requests since the last mark.
    std::vector<RecordedRequest> Sent()
    {
        std::vector<RecordedRequest> all = m_server->Requests();
        // m_nMark must not exceed the server's request count; after a new server starts, tests set
        // it back to 0.
        return std::vector<RecordedRequest>(all.begin() + static_cast<std::ptrdiff_t>(m_nMark), all.end());
    }

    std::vector<std::uint32_t> SentCodes()
    {
        std::vector<std::uint32_t> codes;
        for (const RecordedRequest& request : Sent())
            codes.push_back(request.code);
        return codes;
    }

    WorkingLayout m_layout;
    FakeDaemon m_daemon{kRight};
    CountingSleeper m_sleeper;
    std::unique_ptr<RecordingDeviceServer> m_server;
    std::unique_ptr<CMainDlg> m_dlg;
    std::size_t m_nMark = 0;
};
