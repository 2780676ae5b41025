/*
 * Tests MountTable on mountinfo-format text: parsing its fields, with escaped mount points,
 * optional fields and an unparsable line; finding the topmost mount at a path; decoding octal
 * escapes; and reading the process's own table.
 */
#include "daemon/enforce/MountTable.h"

#include <gtest/gtest.h>

#include <sys/sysmacros.h>

namespace {

// Six lines: "garbage line" is expected to be dropped, leaving five entries. Two mounts sit at
// /tmp, the later one stacked on the earlier; one mount point escapes a space as \040; one line
// carries two optional fields before "-".
constexpr const char* kMountInfo =
    "22 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
    "31 22 0:27 / /tmp rw,nosuid,nodev shared:12 - tmpfs tmpfs rw,size=1024k\n"
    "40 22 7:0 / /srv/my\\040data rw,relatime - ext4 /dev/loop0 rw\n"
    "41 40 254:0 /home /srv/my\\040data/inner rw master:1 shared:4 - ext4 /dev/vda rw\n"
    "garbage line\n"
    "42 22 7:1 / /tmp ro,relatime - ext4 /dev/loop1 ro\n";

TEST(MountTable, ParsesEveryField)
{
    const auto mounts = MountTable::Parse(kMountInfo);
    ASSERT_EQ(mounts.size(), 5u);
    EXPECT_EQ(mounts[0].mountPoint, "/");
    EXPECT_EQ(mounts[0].device, makedev(254, 0));
    EXPECT_EQ(mounts[1].options, "rw,nosuid,nodev");
    EXPECT_EQ(mounts[1].fsType, "tmpfs");
    EXPECT_EQ(mounts[2].mountPoint, "/srv/my data");
    EXPECT_EQ(mounts[2].source, "/dev/loop0");
    EXPECT_EQ(mounts[3].root, "/home");
    // The parent is the second field, the id of the mount listed third.
    EXPECT_EQ(mounts[3].parent, 40);
    EXPECT_EQ(mounts[3].fsType, "ext4");
}

TEST(MountTable, FindsTheTopmostMount)
{
    const auto mounts = MountTable::Parse(kMountInfo);
    const MountEntry* tmp = MountTable::Find(mounts, "/tmp");
    ASSERT_NE(tmp, nullptr);
    // Of the two entries at /tmp, Find returns the later one, id 42. No entry sits at /srv itself,
    // so Find matches whole mount points, not the mount that contains a path.
    EXPECT_EQ(tmp->id, 42);
    EXPECT_EQ(MountTable::Find(mounts, "/srv"), nullptr);
}

TEST(MountTable, UnescapesOnlyOctalTriples)
{
    EXPECT_EQ(MountTable::Unescape("a\\040b\\011c\\134d"), "a b\tc\\d");
    // Only complete three-digit octal escapes are decoded; a short one at the end and a \x form
    // stay as written.
    EXPECT_EQ(MountTable::Unescape("end\\04"), "end\\04");
    EXPECT_EQ(MountTable::Unescape("\\x41"), "\\x41");
}

TEST(MountTable, ReadsThisProcessesMounts)
{
    const auto mounts = MountTable::ReadOwn();
    // Any mount table has an entry for the root.
    EXPECT_NE(MountTable::Find(mounts, "/"), nullptr);
}

} // namespace
