/*
 * Tests the drive queries. ClassifyDriveType maps a filesystem type, source and removable flag to
 * a Windows drive type. ParseMountInfo reads mountinfo text, and MountHolding finds the mount that
 * shows for a path. GetDriveType, VolumeLabel and GetDiskFreeSpace answer for a letter in a
 * DriveMap. LabelOfDevice finds a label from a folder of links. A root-only fixture mounts a sized
 * tmpfs so that the exact totals and free space can be checked.
 */
#include "platform/DriveQueries.h"
#include "support/RootSuite.h"
#include "support/TempFolder.h"

#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace {

TEST(DriveQueries, FileSystemsClassifyByTypeSourceAndRemovableFlag)
{
    struct Case {
        const char* fsType;
        const char* source;
        bool removable;
        DriveType expected;
    };
    // Local block filesystems are fixed unless flagged removable, and network or shared types are
    // remote. iso9660 is a CD-ROM even on a non-removable loop device. udf is a CD-ROM on /dev/sr1
    // but removable on /dev/sdd1, so the source decides. tmpfs and ramfs are RAM disks. overlay,
    // proc and an unlisted fuse type are unknown, while fuse.sshfs is remote.
    const Case cases[] = {
        {"ext4", "/dev/sda1", false, DRIVE_FIXED},
        {"btrfs", "/dev/nvme0n1p2", false, DRIVE_FIXED},
        {"xfs", "/dev/mapper/vg-home", false, DRIVE_FIXED},
        {"vfat", "/dev/sdb1", true, DRIVE_REMOVABLE},
        {"exfat", "/dev/sdc", true, DRIVE_REMOVABLE},
        {"nfs", "server:/export", false, DRIVE_REMOTE},
        {"nfs4", "server:/", false, DRIVE_REMOTE},
        {"cifs", "//server/share", false, DRIVE_REMOTE},
        {"smb3", "//server/share", false, DRIVE_REMOTE},
        {"fuse.sshfs", "ann@host:/home/ann", false, DRIVE_REMOTE},
        {"9p", "hostshare", false, DRIVE_REMOTE},
        {"ceph", "10.0.0.1:/", false, DRIVE_REMOTE},
        {"glusterfs", "gluster:/vol", false, DRIVE_REMOTE},
        {"iso9660", "/dev/sr0", true, DRIVE_CDROM},
        {"udf", "/dev/sr1", true, DRIVE_CDROM},
        {"iso9660", "/dev/loop3", false, DRIVE_CDROM},
        {"udf", "/dev/sdd1", true, DRIVE_REMOVABLE},
        {"tmpfs", "tmpfs", false, DRIVE_RAMDISK},
        {"ramfs", "none", false, DRIVE_RAMDISK},
        {"overlay", "overlay", false, DRIVE_UNKNOWN},
        {"proc", "proc", false, DRIVE_UNKNOWN},
        {"fuse.portal", "portal", false, DRIVE_UNKNOWN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClassifyDriveType(c.fsType, c.source, c.removable), c.expected)
            << c.fsType << " on " << c.source << (c.removable ? " (removable)" : "");
}

TEST(DriveQueries, MountInfoLinesAndTheMountHoldingAPath)
{
    // The optional fields before " - " vary in number, so the type and source are found after that
    // separator. \040 stands for a space. The garbage line is skipped, which leaves 5 mounts, and
    // the last line is parsed without a trailing newline.
    const std::vector<DriveMount> mounts = ParseMountInfo(
        "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
        "40 27 0:41 / /srv/data rw shared:5 master:1 - nfs4 server:/export rw\n"
        "41 27 8:17 / /media/My\\040Disk rw - vfat /dev/sdb1 rw\n"
        "garbage line\n"
        "42 27 0:23 / /srv/data rw - tmpfs tmpfs rw\n"
        "43 27 0:50 / /srv/database rw - xfs /dev/sdc1 rw");
    ASSERT_EQ(mounts.size(), 5u);
    EXPECT_EQ(mounts[1].fsType, "nfs4");
    EXPECT_EQ(mounts[1].source, "server:/export");
    EXPECT_EQ(mounts[2].mountPoint, "/media/My Disk");
    EXPECT_EQ(mounts[2].major, 8u);
    EXPECT_EQ(mounts[2].minor, 17u);

    struct Case {
        const char* path;
        const char* fsType;
    };
    // /srv/data was mounted over: the later mount is the one that shows.
    for (const Case& c : {Case{"/", "ext4"}, Case{"/srv/data", "tmpfs"}, Case{"/srv/data/x", "tmpfs"},
                          Case{"/srv/database/y", "xfs"}, Case{"/srv/dat", "ext4"}, Case{"/media/My Disk/a", "vfat"}}) {
        const auto mount = MountHolding(mounts, c.path);
        ASSERT_TRUE(mount) << c.path;
        EXPECT_EQ(mount->fsType, c.fsType) << c.path;
    }
    EXPECT_FALSE(MountHolding({}, "/x"));
}

TEST(DriveQueries, MissingTargetsHaveNoRootFolderAndNoSpace)
{
    TempFolder folder;
    WriteBytes(folder / "plain-file", "x");
    // M names a path that does not exist, F a plain file, and Q is not in the map at all. All
    // three give DRIVE_NO_ROOT_DIR and an empty label.
    const DriveMap drives({{'M', folder / "missing"}, {'F', folder / "plain-file"}, {'T', folder.Path()}});
    for (char letter : {'M', 'F', 'Q'}) {
        EXPECT_EQ(GetDriveType(drives, letter), DRIVE_NO_ROOT_DIR) << letter;
        EXPECT_EQ(VolumeLabel(drives, letter), "") << letter;
    }
    EXPECT_FALSE(GetDiskFreeSpace(drives, 'M'));
    EXPECT_FALSE(GetDiskFreeSpace(drives, 'Q'));
    // An existing folder has a type other than "no root" and its volume's space.
    EXPECT_NE(GetDriveType(drives, 'T'), DRIVE_NO_ROOT_DIR);
    const auto space = GetDiskFreeSpace(drives, 'T');
    ASSERT_TRUE(space);
    EXPECT_GT(space->total, 0u);
    EXPECT_LE(space->free, space->total);
}

// A RAM disk of a known size, mounted for the test and unmounted after it.
class RamDiskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            OSTREL_SKIP_WITHOUT("needs root to mount a tmpfs");
        std::filesystem::create_directories(m_folder / "ram");
        // size=4m makes the total exactly 4 MiB, 4194304 bytes.
        ASSERT_EQ(::mount("tmpfs", (m_folder / "ram").c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=4m"), 0)
            << "mount tmpfs: " << std::strerror(errno);
        // Set only after a successful mount, so TearDown never unmounts what SetUp did not mount,
        // including when SetUp skips.
        m_bMounted = true;
    }
    void TearDown() override
    {
        if (m_bMounted)
            ::umount2((m_folder / "ram").c_str(), MNT_DETACH);
    }

    TempFolder m_folder;
    bool m_bMounted = false;
};

TEST_F(RamDiskTest, TypeSizeAndFreeSpaceComeFromTheMount)
{
    const DriveMap drives({{'R', m_folder / "ram"}});
    EXPECT_EQ(GetDriveType(drives, 'R'), DRIVE_RAMDISK);
    EXPECT_EQ(VolumeLabel(drives, 'R'), "");
    const auto before = GetDiskFreeSpace(drives, 'R');
    ASSERT_TRUE(before);
    EXPECT_EQ(before->total, 4u * 1024 * 1024);
    EXPECT_EQ(before->free, before->total);

    // The temporary stream is flushed and closed at the end of this statement, before the space is
    // queried again. The check uses "at most" because the filesystem may charge more than the
    // 1048576 bytes written.
    std::ofstream(m_folder / "ram/one-mib", std::ios::binary) << std::string(1024 * 1024, 'x');
    const auto after = GetDiskFreeSpace(drives, 'R');
    ASSERT_TRUE(after);
    EXPECT_EQ(after->total, before->total);
    EXPECT_LE(after->free, before->free - 1024 * 1024);
}

TEST(DriveQueries, LabelsComeFromTheLinkThatLeadsToTheDevice)
{
    TempFolder folder;
    WriteBytes(folder / "dev/sdb1", "");
    WriteBytes(folder / "dev/sdc1", "");
    std::filesystem::create_directories(folder / "by-label");
    // The links are relative to the by-label folder. The \x20 in a link name reads back as a
    // space.
    std::filesystem::create_symlink("../dev/sdc1", folder / "by-label/BACKUP");
    std::filesystem::create_symlink("../dev/sdb1", folder / "by-label/My\\x20Disk");
    EXPECT_EQ(LabelOfDevice(folder / "by-label", folder / "dev/sdb1"), "My Disk");
    // A device path containing ".." still matches the link target once resolved.
    EXPECT_EQ(LabelOfDevice(folder / "by-label", folder / "dev/../dev/sdc1"), "BACKUP");
    WriteBytes(folder / "dev/sdd1", "");
    // A device with no link, or a missing label folder, gives an empty label.
    EXPECT_EQ(LabelOfDevice(folder / "by-label", folder / "dev/sdd1"), "");
    EXPECT_EQ(LabelOfDevice(folder / "no-such-folder", folder / "dev/sdb1"), "");
}

} // namespace
