// Starting, refusing to start, setting the password and stopping ostreld.
#include "DaemonFixture.h"
#include "NotifyListener.h"

#include "protocol/ItemRecords.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Uses lstat, so a symlink reports its own mode rather than its target's. The 07777 mask drops the
// file type and keeps the permission bits along with setuid, setgid and sticky. If lstat fails,
// the expectation fails and the zeroed info gives 0.
mode_t ModeOf(const std::filesystem::path& path)
{
    struct stat info{};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST(DaemonStartTest, RefusesToStartWithoutAPasswordAndSaysHowToSetOne)
{
    DaemonSandbox sandbox;
    // With no password ever set, the daemon must exit non-zero, name the passwd command in its log
    // and leave no socket behind.
    EXPECT_NE(sandbox.RunExpectingExit(sandbox.DataFolder().string()), 0);
    EXPECT_NE(sandbox.LogText().find("ostreld passwd"), std::string::npos) << sandbox.LogText();
    EXPECT_FALSE(std::filesystem::exists(sandbox.SocketPath()));
}

TEST(DaemonStartTest, PasswdRefusesAnEmptyPassword)
{
    DaemonSandbox sandbox;
    EXPECT_NE(sandbox.SetPassword(""), 0);
    // The refused passwd leaves nothing stored, so a start afterwards still fails just as it does
    // with no password at all.
    EXPECT_NE(sandbox.RunExpectingExit(sandbox.DataFolder().string()), 0);
}

TEST(DaemonStartTest, PasswdCutsThePasswordAt29Bytes)
{
    DaemonSandbox sandbox;
    // 40 bytes, so 11 of them lie past the cut.
    const std::string longText(40, 'k');
    ASSERT_EQ(sandbox.SetPassword(longText), 0);
    ASSERT_NO_THROW(sandbox.Start());
    DeviceClient client;
    ASSERT_TRUE(client.Connect(sandbox.SocketPath()));
    // Both checks are needed: the 29-byte prefix must be accepted and the 28-byte prefix refused,
    // which together pin the cut to exactly 29 bytes rather than some looser prefix match.
    EXPECT_TRUE(client.SendText(IOCTL_CHECK_PASSWORD, ScramblePassword(longText.substr(0, 29))));
    EXPECT_FALSE(client.SendText(IOCTL_CHECK_PASSWORD, ScramblePassword(longText.substr(0, 28))));
}

// Started as a notify service with a watchdog, the daemon says it is ready
// and then pings the watchdog, since its request server and its fanotify
// reader both beat.
TEST(DaemonStartTest, NotifiesReadinessAndPingsTheWatchdogWhileItsLoopsBeat)
{
    using namespace std::chrono_literals;
    DaemonSandbox sandbox;
    NotifyListener listener(sandbox.Root() / "notify");
    ASSERT_EQ(sandbox.SetPassword("secret"), 0);
    sandbox.AddEnvironment("NOTIFY_SOCKET=" + listener.Path().string());
    sandbox.AddEnvironment("WATCHDOG_USEC=8000000");  // looked at every 2 s
    ASSERT_NO_THROW(sandbox.Start());
    // The first notification must be readiness, and it must come within 10 seconds of the start.
    EXPECT_EQ(listener.Next(10s), "READY=1");
    // WATCHDOG_USEC of 8000000 is 8 seconds. At least two pings within 9 seconds shows that
    // pinging repeats rather than happening once.
    EXPECT_GE(listener.Count("WATCHDOG=1", 9s), 2);
    EXPECT_EQ(sandbox.LogText().find("watchdog not pinged"), std::string::npos) << sandbox.LogText();
    EXPECT_EQ(sandbox.Stop(), 0);
}

using RunningDaemonTest = DaemonFixture;

TEST_F(RunningDaemonTest, ASecondDaemonOrPasswdOnTheSameDataFolderIsRefused)
{
    // The fixture's daemon already holds this data folder, so a second one must exit non-zero and
    // say why in the log.
    EXPECT_NE(m_sandbox.RunExpectingExit(m_sandbox.DataFolder().string()), 0);
    EXPECT_NE(m_sandbox.LogText().find("another ostreld"), std::string::npos);
    // passwd is refused too, and the check after it shows the running daemon still takes the old
    // password.
    EXPECT_NE(m_sandbox.SetPassword("other"), 0);
    EXPECT_TRUE(Send(IOCTL_CHECK_PASSWORD, m_password));
}

TEST_F(RunningDaemonTest, FilesHaveModesThatKeepTheStorePrivateAndTheListsReadable)
{
    const auto data = m_sandbox.DataFolder();
    // The data folder and the list files are readable by everyone, while private and the database
    // inside it give no access to group or others. For the database only those bits are checked.
    EXPECT_EQ(ModeOf(data), 0755u);
    EXPECT_EQ(ModeOf(data / "private"), 0700u);
    EXPECT_EQ(ModeOf(data / "private/ostreld.db") & 0077u, 0u);
    for (const char* name : {"1.lok", "2.lok", "3.lok", "4.lok", "5.lok", "6.lok", "8.lok"})
        EXPECT_EQ(ModeOf(data / name), 0644u) << name;
    EXPECT_EQ(ModeOf(m_sandbox.SocketPath().parent_path()), 0755u);
    // A 0666 socket in a 0755 folder lets any local user connect to the daemon.
    EXPECT_EQ(ModeOf(m_sandbox.SocketPath()), 0666u);
}

TEST_F(RunningDaemonTest, TheStoreAndTheLogNeverHoldThePasswordOrItsScrambledForm)
{
    ASSERT_TRUE(Send(IOCTL_ADD_ITEM, FormatAddRecord(MakeOnDriveC("x.txt"), m_password, WriteFile)));
    // The refused check still sends the wrong password through the daemon, so the search below
    // also covers how a wrong password is handled.
    ASSERT_FALSE(Send(IOCTL_CHECK_PASSWORD, m_wrong));
    // Stopping first makes the store and the log complete before they are read.
    ASSERT_EQ(m_sandbox.Stop(), 0);
    std::string stored;
    // Every file in private is joined into one text, so a secret in any of them is found.
    for (const auto& entry : std::filesystem::directory_iterator(m_sandbox.DataFolder() / "private"))
        stored += ReadTestFile(entry.path());
    // Three texts are searched for: the plain password text, the scrambled form the client sends,
    // and the wrong password.
    for (const std::string& secret : {std::string(kPasswordText), m_password, m_wrong}) {
        EXPECT_EQ(stored.find(secret), std::string::npos);
        EXPECT_EQ(m_sandbox.LogText().find(secret), std::string::npos);
    }
    // What the store must hold instead is an argon2id encoded hash, recognised by its prefix.
    EXPECT_NE(stored.find("$argon2id$"), std::string::npos);
}

TEST_F(RunningDaemonTest, StopsOnSigtermAndRemovesItsSocket)
{
    // SIGTERM must give exit status 0, and the socket file must be gone afterwards.
    EXPECT_EQ(m_sandbox.Stop(), 0);
    EXPECT_FALSE(std::filesystem::exists(m_sandbox.SocketPath()));
    const std::string log = m_sandbox.LogText();
    EXPECT_NE(log.find("started"), std::string::npos);
    EXPECT_NE(log.find("stopped"), std::string::npos);
}

TEST_F(RunningDaemonTest, LogsChangesWithThePeerUidAndPid)
{
    ASSERT_TRUE(Send(IOCTL_ADD_ITEM, FormatAddRecord(MakeOnDriveC("logged.txt"), m_password, WriteFile)));
    ASSERT_FALSE(Send(IOCTL_PAUSE_ALL, m_wrong));
    // The fixture's client runs in this test process, so the daemon's peer credentials must be
    // this process's uid and pid.
    const std::string peer = "uid " + std::to_string(::getuid()) + " pid " + std::to_string(::getpid());
    const std::string log = m_sandbox.LogText();
    // A WriteFile add is logged as category 3 with its drive-letter path in quotes, and the
    // refused pause is logged with its reason.
    EXPECT_NE(log.find(peer + ": ADD_ITEM category 3 \"C:\\logged.txt\" accepted"), std::string::npos) << log;
    EXPECT_NE(log.find(peer + ": PAUSE_ALL refused: wrong password"), std::string::npos) << log;
}

} // namespace
