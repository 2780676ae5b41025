/*
 * Unit tests of InodeFlags. They check how it classifies errno values from the flag calls, that
 * its bit helpers change only the immutable bit, which kinds of inode Open returns a descriptor
 * for, and that it keys an inode by the device and inode number that stat reports.
 */
#include "daemon/enforce/InodeFlags.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>

namespace {

TEST(InodeFlags, ExplainsAFilesystemWithoutTheAttribute)
{
    // ENOTTY and EOPNOTSUPP both count as a filesystem without flags and get the same text, which
    // ImmutableGuard passes on as its reason.
    for (int error : {ENOTTY, EOPNOTSUPP}) {
        EXPECT_TRUE(InodeFlags::IsUnsupported(error));
        EXPECT_EQ(InodeFlags::Explain(error), "filesystem cannot carry the immutable attribute");
    }
    EXPECT_FALSE(InodeFlags::IsUnsupported(EPERM));
    // EPERM is a permission failure instead, and its explanation names the capability needed to
    // change the attribute.
    EXPECT_NE(InodeFlags::Explain(EPERM).find("CAP_LINUX_IMMUTABLE"), std::string::npos);
}

TEST(InodeFlags, ChangesOnlyTheImmutableBit)
{
    const unsigned int others = 0x00080000u;  // the extents flag of ext4
    // Setting and then clearing the bit gives back the other flags unchanged.
    EXPECT_TRUE(InodeFlags::IsImmutable(InodeFlags::WithImmutable(others)));
    EXPECT_EQ(InodeFlags::WithoutImmutable(InodeFlags::WithImmutable(others)), others);
    EXPECT_FALSE(InodeFlags::IsImmutable(others));
}

TEST(InodeFlags, ReportsTheUnsupportedErrorOfAFilesystemWithoutFlags)
{
    // A /proc file sits on a filesystem without inode flags, so Read must return an error that
    // IsUnsupported accepts.
    const OpenedInode inode = InodeFlags::Open(AT_FDCWD, "/proc/self/status");
    ASSERT_TRUE(inode.fd.Valid()) << inode.reason;
    unsigned int flags = 0;
    EXPECT_TRUE(InodeFlags::IsUnsupported(InodeFlags::Read(inode.fd.Get(), flags)));
}

// Which inodes are opened, and what is known of those that are not: a FIFO
// cannot carry the attribute, so it is left closed like a device node.
TEST(InodeFlags, OpensFilesAndFoldersOnly)
{
    TempFolder folder;
    WriteBytes(folder / "file", "x");
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink(folder / "file", folder / "link");

    // The empty name opens the folder itself, because folder / "" still names the folder.
    for (const char* name : {"file", ""}) {
        const OpenedInode inode = InodeFlags::Open(AT_FDCWD, (folder / name).c_str());
        EXPECT_TRUE(inode.fd.Valid()) << name << ": " << inode.reason;
    }
    // The symlink gets no descriptor, and its mode shows that it is a link.
    const OpenedInode link = InodeFlags::Open(AT_FDCWD, (folder / "link").c_str());
    EXPECT_FALSE(link.fd.Valid());
    EXPECT_TRUE(S_ISLNK(link.mode));

    const OpenedInode fifo = InodeFlags::Open(AT_FDCWD, (folder / "fifo").c_str());
    EXPECT_FALSE(fifo.fd.Valid());
    EXPECT_EQ(fifo.error, EOPNOTSUPP);
    EXPECT_TRUE(S_ISFIFO(fifo.mode));

    // A device node is refused like the FIFO, but its inode key is still filled in.
    const OpenedInode device = InodeFlags::Open(AT_FDCWD, "/dev/null");
    EXPECT_FALSE(device.fd.Valid());
    EXPECT_EQ(device.error, EOPNOTSUPP);
    EXPECT_TRUE(S_ISCHR(device.mode));
    EXPECT_NE(device.key.inode, 0u);
}

TEST(InodeFlags, NamesTheInodeByDeviceAndNumber)
{
    TempFolder folder;
    WriteBytes(folder / "file", "x");
    struct stat status {};
    ASSERT_EQ(::stat((folder / "file").c_str(), &status), 0);
    const OpenedInode inode = InodeFlags::Open(AT_FDCWD, (folder / "file").c_str());
    // links is the hard-link count, which is one for a freshly written file.
    EXPECT_EQ(inode.key, (InodeKey{status.st_dev, status.st_ino}));
    EXPECT_EQ(inode.links, 1u);
}

} // namespace
