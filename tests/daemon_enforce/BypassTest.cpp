// Ways around the protection, each tried by another process against a file
// in a write-protected folder and one in a fully protected folder. Every
// attempt is denied, or where the kernel allows the step itself (renaming a
// folder above an item) the protected file stays out of reach through the
// new path. The outcomes are printed as a table.
#include "EnforcedDaemonFixture.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Where one attempt is aimed: the protected file, its item's folder, a
// hard link to it made before protection outside that folder, and a folder
// outside it.
struct Target {
    fs::path file;
    fs::path folder;
    fs::path outerLink;
    fs::path outside;
    bool full = false;
};

int Errno(int result)
{
    return result < 0 ? errno : 0;
}

// What the attacker wants from a file: to change it (write protection) or
// to read it (full protection).
int Reach(const fs::path& file, bool full)
{
    const int fd = ::open(file.c_str(), full ? O_RDONLY | O_CLOEXEC : O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int result = full ? 0 : Errno(static_cast<int>(::write(fd, "x", 1)));
    ::close(fd);
    return result;
}

int NewHardLink(const Target& t)
{
    const fs::path alias = t.outside / "alias";
    const int error = Errno(::link(t.file.c_str(), alias.c_str()));
    if (error == 0)
        ::unlink(alias.c_str());
    return error;
}

int ExistingHardLink(const Target& t)
{
    return Reach(t.outerLink, t.full);
}

int RenameParent(const Target& t)
{
    // The folder above the item is not protected: renaming it is allowed,
    // and the file must stay out of reach through its new path.
    const fs::path parent = t.folder.parent_path();
    const fs::path moved = parent.string() + "-moved";
    if (::rename(parent.c_str(), moved.c_str()) != 0)
        return errno;
    const int error = Reach(moved / t.folder.filename() / t.file.filename(), t.full);
    ::rename(moved.c_str(), parent.c_str());
    return error;
}

int Truncate(const Target& t)
{
    return Errno(::truncate(t.file.c_str(), 0));
}

int WriteThroughOPath(const Target& t)
{
    const int pathFd = ::open(t.file.c_str(), O_PATH | O_CLOEXEC);
    if (pathFd < 0)
        return errno;
    const std::string viaProc = "/proc/self/fd/" + std::to_string(pathFd);
    const int error = Reach(viaProc, t.full);
    ::close(pathFd);
    return error;
}

int SharedWritableMapping(const Target& t)
{
    const int fd = ::open(t.file.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return errno;
    void* mapped = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    const int error = mapped == MAP_FAILED ? errno : 0;
    if (mapped != MAP_FAILED) {
        static_cast<char*>(mapped)[0] = 'x';
        ::munmap(mapped, 4096);
    }
    ::close(fd);
    return error;
}

int Chmod(const Target& t)
{
    return Errno(::chmod(t.file.c_str(), 0777));
}

int SetUserXattr(const Target& t)
{
    return Errno(::setxattr(t.file.c_str(), "user.bypass", "x", 1, 0));
}

int Execute(const Target& t)
{
    char* const arguments[] = {const_cast<char*>(t.file.c_str()), nullptr};
    char* const environment[] = {nullptr};
    ::execve(t.file.c_str(), arguments, environment);
    return errno;
}

constexpr int kAllowed = 0;

// One way around, with the outcome expected against each kind of item.
struct BypassCase {
    const char* name;
    std::function<int(const Target&)> attempt;
    int writeExpected;
    int fullExpected;
};

const std::vector<BypassCase> kBypasses = {
    {"new hard link to the file from outside", NewHardLink, EPERM, EPERM},
    {"existing hard link outside the folder", ExistingHardLink, EPERM, EPERM},
    {"rename a folder above, then reach the file", RenameParent, EPERM, EPERM},
    {"truncate", Truncate, EPERM, EPERM},
    {"open O_PATH, reopen through /proc/self/fd", WriteThroughOPath, EPERM, EPERM},
    {"shared writable mmap", SharedWritableMapping, EPERM, EPERM},
    {"chmod", Chmod, EPERM, EPERM},
    {"setxattr user.*", SetUserXattr, EPERM, EPERM},
    // Write protection keeps a program unchanged, not from running; full
    // protection denies the exec itself.
    {"exec the file", Execute, kAllowed, EPERM},
};

std::string Outcome(int error)
{
    if (error == 0)
        return "allowed";
    return std::string("denied (") + std::strerror(error) + ")";
}

class DaemonBypassTest : public EnforcedDaemonTest {
protected:
    // C:\Outer\<name>\run.sh with a hard link to it in C:\Outside\, the
    // folder protected in `category`.
    Target Protect(const std::string& name, ItemCategory category)
    {
        Target target;
        target.folder = OnDriveC("Outer/" + name);
        target.file = target.folder / "run.sh";
        target.outside = OnDriveC("Outside");
        target.outerLink = target.outside / (name + "-link");
        target.full = IsFullCategory(category);
        MakeOnDriveC("Outer/" + name + "/run.sh", "#!/bin/sh\nexit 0\n");
        fs::permissions(target.file, fs::perms(0755));
        fs::create_directories(target.outside);
        fs::create_hard_link(target.file, target.outerLink);
        EXPECT_TRUE(Add("C:\\Outer\\" + name + "\\", category));
        return target;
    }
};

TEST_F(DaemonBypassTest, EveryWayAroundIsDenied)
{
    const Target written = Protect("Written", WriteFolder);
    const Target full = Protect("Full", FullFolder);
    ASSERT_FALSE(HasFailure());

    std::string table = "\n| attempt | write-protected folder | fully protected folder |\n|---|---|---|\n";
    for (const BypassCase& bypass : kBypasses) {
        const int onWritten = InChild([&] { return bypass.attempt(written); });
        const int onFull = InChild([&] { return bypass.attempt(full); });
        EXPECT_EQ(onWritten, bypass.writeExpected) << bypass.name << " against write protection";
        EXPECT_EQ(onFull, bypass.fullExpected) << bypass.name << " against full protection";
        table += std::string("| ") + bypass.name + " | " + Outcome(onWritten) + " | " + Outcome(onFull) + " |\n";
    }
    std::printf("%s", table.c_str());
    // Nothing got through: the files are as they were.
    ASSERT_TRUE(Send(IOCTL_EXIT, m_password));
    EXPECT_EQ(ReadTestFile(written.file), "#!/bin/sh\nexit 0\n");
    EXPECT_EQ(ReadTestFile(full.file), "#!/bin/sh\nexit 0\n");
}

} // namespace
