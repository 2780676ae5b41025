/*
 * Shared fixture for the daemon tests. SetUp starts the watchdog before anything that could hang,
 * sets the password, starts the daemon and connects the one client. TearDown closes the client,
 * then stops the watchdog, and prints the daemon's log only when the test failed. The request
 * helpers pack a path, the scrambled password and a category into a record and send it on that
 * client. The attribute helpers read the immutable flag with statx.
 */
#include "EnforcedDaemonFixture.h"

#include "protocol/AsciiCase.h"
#include "protocol/ItemRecords.h"
#include "protocol/PasswordTransform.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>

TestWatchdog::TestWatchdog(DaemonSandbox& sandbox, std::chrono::seconds limit)
{
    m_thread = std::thread([this, &sandbox, limit] {
        std::unique_lock lock(m_mutex);
        // The predicate form ignores spurious wakeups. It returns true only when the destructor
        // set m_done before `limit` ran out, and then the thread ends quietly.
        if (m_wake.wait_for(lock, limit, [this] { return m_done; }))
            return;
        std::fprintf(stderr, "the test hangs: clearing the sandbox and ending\n");
        sandbox.ClearEverything();
        // _Exit skips destructors and atexit handlers, so the process ends at once even while
        // another thread is stuck inside a call to the daemon.
        std::_Exit(1);
    });
}

TestWatchdog::~TestWatchdog()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the mutex, so the thread cannot check m_done and then miss this notify before
        // it starts waiting.
        m_done = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void EnforcedDaemonTest::SetUp()
{
    OSTREL_REQUIRE_ROOT();
    // Created before the daemon starts, so a hang in Start or Connect is caught too.
    m_watchdog = std::make_unique<TestWatchdog>(m_sandbox, kTestLimit);
    ASSERT_EQ(m_sandbox.SetPassword("secret"), 0) << m_sandbox.LogText();
    m_password = ScramblePassword("secret");
    ASSERT_NO_THROW(m_sandbox.Start());
    ASSERT_TRUE(m_client.Connect(m_sandbox.SocketPath()));
}

void EnforcedDaemonTest::TearDown()
{
    m_client.Close();
    // Joins the watchdog's thread while m_sandbox, which the thread refers to, is still alive.
    m_watchdog.reset();
    if (HasFailure())
        std::fprintf(stderr, "ostreld's log:\n%s\n", m_sandbox.LogText().c_str());
}

std::string EnforcedDaemonTest::MakeOnDriveC(const std::string& relative, const std::string& content)
{
    const auto host = m_sandbox.DriveC() / relative;
    if (relative.ends_with('/'))
        std::filesystem::create_directories(host);
    else
        WriteTestFile(host, content);
    // For example, "a/b.txt" gives "C:\a\b.txt".
    std::string windows = "C:\\" + relative;
    for (char& c : windows)
        if (c == '/')
            c = '\\';
    return windows;
}

bool EnforcedDaemonTest::Add(const std::string& path, ItemCategory category)
{
    return Send(IOCTL_ADD_ITEM, FormatAddRecord(path, m_password, category));
}

bool EnforcedDaemonTest::Remove(const std::string& path, ItemCategory category)
{
    return Send(IOCTL_REMOVE_ITEM, FormatRemoveRecord(path, m_password, category));
}

bool EnforcedDaemonTest::Pause(const std::string& path, ItemCategory category)
{
    return Send(IOCTL_SET_ITEM_STATE, FormatStateRecord(ToAsciiUpper(path), m_password, category, Paused));
}

bool EnforcedDaemonTest::Resume(const std::string& path, ItemCategory category)
{
    return Send(IOCTL_SET_ITEM_STATE, FormatStateRecord(ToAsciiUpper(path), m_password, category, Protected));
}

bool EnforcedDaemonTest::Send(std::uint32_t code, const std::string& text)
{
    return m_client.SendText(code, text);
}

bool EnforcedDaemonTest::InitList()
{
    return m_client.Call(IOCTL_INIT_LIST, {}, 0).result != 0;
}

std::uint32_t EnforcedDaemonTest::State(DeviceClient& client)
{
    const auto answer = client.Call(IOCTL_GET_STATE, {}, 0);
    // Only an answer of exactly four bytes counts, and its first byte is the state. Anything else
    // gives 0xFF.
    return answer.output.size() == 4 ? answer.output[0] : 0xFFu;
}

// Asked with statx, which opens nothing: a fully protected file, or one held
// by a test, must not be opened by the check itself.
bool EnforcedDaemonTest::CarriesImmutable(const std::filesystem::path& path)
{
    struct statx status {};
    // Both masks are checked: a filesystem that does not report the attribute counts as not
    // immutable.
    return ::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &status) == 0 &&
           (status.stx_attributes_mask & STATX_ATTR_IMMUTABLE) != 0 && (status.stx_attributes & STATX_ATTR_IMMUTABLE) != 0;
}

std::vector<std::string> EnforcedDaemonTest::ImmutablePaths(const std::filesystem::path& root)
{
    std::vector<std::string> found;
    // The iterator yields only entries below `root`, so the root is checked here.
    if (CarriesImmutable(root))
        found.push_back(root.string());
    std::error_code error;
    // The error_code form ends the walk at an unreadable folder instead of throwing, and what was
    // found so far is returned.
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (CarriesImmutable(it->path()))
            found.push_back(it->path().string());
    }
    return found;
}
