// One control panel per user and display: the hand-over between a running
// start and a later one, through a real local socket.
#include "app/SingleInstance.h"
#include "support/TempFolder.h"

#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A later start runs in a thread of its own: it waits for the first one's
// answer, which comes from this thread's event loop.
SingleInstance::Role StartElsewhere(const QString& name)
{
    // Captured by reference and read only after qWaitFor has seen the thread finish.
    SingleInstance::Role role = SingleInstance::Role::Alone;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        SingleInstance later(name);
        role = later.Start();
    }));
    thread->start();
    // qWaitFor runs this thread's events while it polls, which is what lets a SingleInstance
    // living on this thread answer the later start; the limit is 20 s.
    EXPECT_TRUE(QTest::qWaitFor([&] { return thread->isFinished(); }, 20000));
    return role;
}

// The socket file a killed listener leaves behind: bound, then abandoned.
void LeaveDeadSocket(const std::filesystem::path& path)
{
    // Binding creates the socket file; closing without unlink leaves that file with nothing
    // listening on it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zeroed and at most size - 1 bytes are copied, so sun_path stays
    // NUL-terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
}

class SingleInstanceTest : public ::testing::Test {
protected:
    // Socket names live in this test's own temporary folder, so tests never meet each other's
    // listeners.
    QString Name(const char* leaf) const { return QString::fromStdString((m_folder / leaf).string()); }

    TempFolder m_folder;
};

TEST(SingleInstanceNameTest, DisplayKeyDropsTheScreenAndUnsafeCharacters)
{
    struct Case {
        const char* x11;
        const char* wayland;
        const char* key;
    };
    // X11 wins over Wayland and loses its screen part, so ':0.1' and ':0' both give '_0'. Colons
    // and slashes turn into underscores while dots stay, so '../a/b:1' becomes '.._a_b_1'. With
    // neither set, the key is 'none'.
    for (const Case& c : {Case{":0", "", "_0"}, Case{":0.1", "", "_0"}, Case{"host:10.0", "wayland-0", "host_10"},
                          Case{"", "wayland-1", "wayland-1"}, Case{"", "", "none"}, Case{"../a/b:1", "", ".._a_b_1"}})
        EXPECT_EQ(SingleInstance::DisplayKey(QString::fromLatin1(c.x11), QString::fromLatin1(c.wayland)),
                  QString::fromLatin1(c.key))
            << c.x11 << " / " << c.wayland;
}

TEST(SingleInstanceNameTest, SessionNameHoldsTheUserAndTheDisplayInTheRuntimeFolder)
{
    TempFolder runtime;
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.Path().string()));
    // ':7.0' gives the key '_7', so the name ends in 'winostrel-<uid>-_7' inside the runtime
    // folder.
    qputenv("DISPLAY", ":7.0");
    const QString name = SingleInstance::SessionServerName();
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(name, QString::fromStdString((runtime / ("winostrel-" + std::to_string(::getuid()) + "-_7")).string()));
}

TEST_F(SingleInstanceTest, ALaterStartHandsOverAndTheFirstIsAskedForward)
{
    SingleInstance first(Name("panel"));
    int asked = 0;
    QObject::connect(&first, &SingleInstance::activationRequested, [&] { ++asked; });
    ASSERT_EQ(first.Start(), SingleInstance::Role::First);

    // Each later start returns HandedOver and makes the first emit activationRequested once, so
    // the count climbs to 1 and then 2.
    EXPECT_EQ(StartElsewhere(Name("panel")), SingleInstance::Role::HandedOver);
    EXPECT_TRUE(QTest::qWaitFor([&] { return asked == 1; }, 5000));
    EXPECT_EQ(StartElsewhere(Name("panel")), SingleInstance::Role::HandedOver);
    EXPECT_TRUE(QTest::qWaitFor([&] { return asked == 2; }, 5000));

    // Another display or user is another name: independent.
    SingleInstance other(Name("other-display"));
    EXPECT_EQ(other.Start(), SingleInstance::Role::First);
    // The short wait gives any stray activation time to arrive; the count must stay at 2.
    QTest::qWait(100);
    EXPECT_EQ(asked, 2);
}

TEST_F(SingleInstanceTest, ABusyPanelStillTakesTheRequestAndAnswersItLater)
{
    SingleInstance first(Name("panel"));
    int asked = 0;
    QObject::connect(&first, &SingleInstance::activationRequested, [&] { ++asked; });
    ASSERT_EQ(first.Start(), SingleInstance::Role::First);
    // This thread runs no events while the later start waits: no answer comes.
    SingleInstance::Role role = SingleInstance::Role::Alone;
    std::unique_ptr<QThread> thread(QThread::create([&] { role = SingleInstance(Name("panel")).Start(); }));
    thread->start();
    // wait() blocks without running this thread's events, so the first instance cannot react until
    // qWaitFor below; the later start must still report HandedOver within 20 s.
    ASSERT_TRUE(thread->wait(20000));
    EXPECT_EQ(role, SingleInstance::Role::HandedOver);
    EXPECT_TRUE(QTest::qWaitFor([&] { return asked == 1; }, 5000));
}

TEST_F(SingleInstanceTest, ADeadSocketIsTakenOverAndThenAnswers)
{
    ASSERT_NO_FATAL_FAILURE(LeaveDeadSocket(m_folder / "panel"));
    SingleInstance restarted(Name("panel"));
    int asked = 0;
    QObject::connect(&restarted, &SingleInstance::activationRequested, [&] { ++asked; });
    // The leftover socket file does not stop the restarted instance from becoming First and
    // serving later starts.
    ASSERT_EQ(restarted.Start(), SingleInstance::Role::First);
    EXPECT_EQ(StartElsewhere(Name("panel")), SingleInstance::Role::HandedOver);
    EXPECT_TRUE(QTest::qWaitFor([&] { return asked == 1; }, 5000));
}

TEST_F(SingleInstanceTest, ANameTakenByWhatIsNotOurSocketIsLeftAlone)
{
    std::ofstream(m_folder / "panel") << "not a socket";
    SingleInstance start(Name("panel"));
    // A regular file under the name gives Alone, and the file is kept.
    EXPECT_EQ(start.Start(), SingleInstance::Role::Alone);
    EXPECT_TRUE(std::filesystem::is_regular_file(m_folder / "panel"));
}

TEST_F(SingleInstanceTest, TheSocketGoesWithItsListener)
{
    {
        SingleInstance first(Name("panel"));
        ASSERT_EQ(first.Start(), SingleInstance::Role::First);
        EXPECT_TRUE(std::filesystem::exists(m_folder / "panel"));
    }
    // Destroying the listener removes its socket file.
    EXPECT_FALSE(std::filesystem::exists(m_folder / "panel"));
}

} // namespace
