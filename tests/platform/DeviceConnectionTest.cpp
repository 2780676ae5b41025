/*
 * Tests DeviceConnection, the client side of the device socket, and the code that places that
 * socket. Failures to connect come back as Windows error codes through WindowsErrorFromErrno: a
 * missing or refusing socket gives kErrorFileNotFound, and a permission failure gives
 * kErrorAccessDenied. An answer that breaks the size rule drops the connection. DeviceSocketPath
 * puts the socket under OSTREL_SYSROOT when that variable is set, and under the root otherwise.
 */
#include "platform/DeviceConnection.h"
#include "support/RootSuite.h"
#include "platform/DevicePath.h"
#include "platform/Sysroot.h"
#include "support/RecordingDeviceServer.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(DeviceConnection, NobodyListeningIsErrorTwo)
{
    TempFolder folder;
    DeviceConnection connection;
    EXPECT_EQ(connection.Connect(folder / "missing.sock"), kErrorFileNotFound);

    // A socket file whose owner has gone refuses the connection.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = (folder / "stale.sock").string();
    // No terminator is copied; the zero-filled address{} supplies it.
    path.copy(address.sun_path, path.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    EXPECT_EQ(connection.Connect(folder / "stale.sock"), kErrorFileNotFound);
    EXPECT_FALSE(connection.IsConnected());
}

TEST(DeviceConnection, NoPermissionIsErrorFive)
{
    if (::geteuid() != 0)
        OSTREL_SKIP_WITHOUT("needs root to switch to an unprivileged user");
    TempFolder folder;
    RecordingDeviceServer server(folder / "private/dev.sock", [](const RecordedRequest&) { return ScriptedAnswer{}; });
    // Only the owner can enter "private", while the temp folder is opened to all, so the
    // unprivileged child reaches "private" and is refused there.
    std::filesystem::permissions(folder / "private", std::filesystem::perms::owner_all);
    std::filesystem::permissions(folder.Path(), std::filesystem::perms::all);
    const pid_t child = ::fork();
    if (child == 0) {
        // If the switch fails, the child exits with 100 and never calls Connect as root.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(100);
        DeviceConnection connection;
        ::_exit(static_cast<int>(connection.Connect(folder / "private/dev.sock")));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kErrorAccessDenied);
}

TEST(DeviceConnection, ErrnoMapsToWindowsCodes)
{
    EXPECT_EQ(WindowsErrorFromErrno(ENOENT), kErrorFileNotFound);
    EXPECT_EQ(WindowsErrorFromErrno(ECONNREFUSED), kErrorFileNotFound);
    EXPECT_EQ(WindowsErrorFromErrno(EACCES), kErrorAccessDenied);
    EXPECT_EQ(WindowsErrorFromErrno(EPERM), kErrorAccessDenied);
    // An errno that is neither a lookup nor a permission failure falls back to the general failure
    // code.
    EXPECT_EQ(WindowsErrorFromErrno(EMFILE), kErrorGenFailure);
}

TEST(DeviceConnection, BrokenAnswerDropsTheConnection)
{
    TempFolder folder;
    // An answer that claims more output than any answer may carry.
    RecordingDeviceServer server(folder / "dev.sock", [](const RecordedRequest&) {
        ScriptedAnswer answer;
        // The answer carries 5000 bytes of output.
        answer.output.assign(5000, 1);
        return answer;
    });
    DeviceConnection connection;
    ASSERT_EQ(connection.Connect(server.SocketPath()), 0);
    // The transaction is reported as not delivered, and the connection is closed rather than left
    // half-read.
    EXPECT_FALSE(connection.Transact(1003, {}, 0).delivered);
    EXPECT_FALSE(connection.IsConnected());
}

TEST(DevicePath, SocketLivesUnderTheSysroot)
{
    ::setenv("OSTREL_SYSROOT", "/tmp/root-x", 1);
    // setenv replaces any existing value, and the sysroot is prefixed to run/ostrel/Ostrel.vxd.
    EXPECT_EQ(DeviceSocketPath(), std::filesystem::path("/tmp/root-x/run/ostrel/Ostrel.vxd"));
    ::unsetenv("OSTREL_SYSROOT");
    EXPECT_EQ(DeviceSocketPath(), std::filesystem::path("/run/ostrel/Ostrel.vxd"));
}

} // namespace
