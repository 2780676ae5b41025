// The system's own folders, inside the sandbox's sysroot (never the
// machine's): full protection of them and any protection of the run-time
// folders is refused; write protection of /etc or below /usr, and items in
// ordinary folders, stay allowed.
#include "EnforcedDaemonFixture.h"

#include "protocol/ItemRecords.h"

#include <filesystem>

namespace {

namespace fs = std::filesystem;

using SystemFoldersTest = EnforcedDaemonTest;

TEST_F(SystemFoldersTest, FullProtectionOfSystemFoldersAndAnyOfRuntimeFoldersIsRefused)
{
    const fs::path sysroot = m_sandbox.Sysroot();
    for (const char* folder : {"usr/share/doc", "lib64", "boot", "var/lib/dpkg", "run/user", "dev/shm", "proc", "sys",
                               "bin", "etc/conf"})
        fs::create_directories(sysroot / folder);
    WriteBytes(sysroot / "lib64/ld.so", "elf");
    m_sandbox.MapDrive('E', sysroot);
    const std::string data = MakeOnDriveC("data/");

    struct Case {
        const char* why;
        std::string path;
        ItemCategory category;
        bool allowed;
    };
    const std::vector<Case> cases = {
        {"full: a folder inside usr", "E:\\usr\\share\\", FullFolder, false},
        {"full: a file inside lib64", "E:\\lib64\\ld.so", FullFile, false},
        {"full: boot", "E:\\boot\\", FullFolder, false},
        {"full: a folder holding var/lib/dpkg", "E:\\var\\lib\\", FullFolder, false},
        {"full: bin", "E:\\bin\\", FullFolder, false},
        {"full: etc", "E:\\etc\\", FullFolder, false},
        {"write: inside run", "E:\\run\\user\\", WriteFolder, false},
        {"write: dev/shm", "E:\\dev\\shm\\", WriteFolder, false},
        {"write: proc", "E:\\proc\\", WriteFolder, false},
        {"write: sys", "E:\\sys\\", WriteFolder, false},
        {"full: an ordinary folder", data, FullFolder, true},
        {"write: a folder inside usr", "E:\\usr\\share\\doc\\", WriteFolder, true},
        {"write: a folder inside etc", "E:\\etc\\conf\\", WriteFolder, true},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.why);
        EXPECT_EQ(Add(item.path, item.category), item.allowed) << m_sandbox.LogText();
    }
    // Nothing of a refused item was left immutable.
    for (const char* folder : {"usr/share", "lib64", "boot", "var/lib", "bin", "run/user", "dev/shm"})
        EXPECT_FALSE(CarriesImmutable(sysroot / folder)) << folder;
    EXPECT_TRUE(CarriesImmutable(sysroot / "etc/conf"));
}

} // namespace
