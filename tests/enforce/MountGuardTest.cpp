/*
 * Tests MountGuard on a loop-mounted image. Protect remounts the drive read-only for an item, and
 * writes return only once every item holding the drive has been lifted. Subclasses override
 * Options to mount the image with extra flags or read-only. They check that those flags survive a
 * protect and lift cycle, and that a drive that was read-only stays read-only. Refusal is checked
 * against the root, folders without a mount of their own and a missing path.
 */
#include "EnforceTestSupport.h"
#include "support/RootSuite.h"

#include "daemon/enforce/MountGuard.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/statvfs.h>

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kDriveItem = 1;
constexpr std::int64_t kOtherItem = 2;

// Returns the statvfs flag bits (ST_RDONLY, ST_NOSUID and so on) of the mount holding path; a
// failing call is recorded as a test failure.
unsigned long MountFlags(const fs::path& path)
{
    struct statvfs status {};
    EXPECT_EQ(::statvfs(path.c_str(), &status), 0);
    return status.f_flag;
}

// A loop-mounted image as the drive, mounted with `Options()`.
class MountGuardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        m_image = LoopImage::Make(why, Options());
        if (!m_image)
            OSTREL_SKIP_WITHOUT(why);
        // An image mounted "ro" cannot take the file, so it is written only when the mount is
        // writable.
        if ((MountFlags(Root()) & ST_RDONLY) == 0)
            WriteBytes(Root() / "file", "content");
    }

    void TearDown() override
    {
        if (m_guard) {
            // Both ids are lifted whatever the test protected, so a failed test leaves no
            // read-only remount behind.
            m_guard->Lift(kDriveItem);
            m_guard->Lift(kOtherItem);
        }
    }

    // Extra mount options for the image; empty here, overridden by the subclasses below.
    virtual std::string Options() const { return ""; }
    fs::path Root() const { return m_image->MountPoint(); }

    std::unique_ptr<LoopImage> m_image;
    std::unique_ptr<MountGuard> m_guard = std::make_unique<MountGuard>();
};

TEST_F(MountGuardTest, ReadOnlyRemountRefusesWritesUntilLifted)
{
    const MountOutcome protectedDrive = m_guard->Protect(kDriveItem, Root().string());
    ASSERT_TRUE(protectedDrive.ok) << protectedDrive.reason;
    // Creating, appending and removing all fail with EROFS while a read still works.
    EXPECT_EQ(InChild([&] { return ChildOp::Create(Root() / "new"); }), EROFS);
    EXPECT_EQ(InChild([&] { return ChildOp::Append(Root() / "file"); }), EROFS);
    EXPECT_EQ(InChild([&] { return ChildOp::Remove(Root() / "file"); }), EROFS);
    EXPECT_EQ(InChild([&] { return ChildOp::Read(Root() / "file"); }), 0);

    const MountOutcome lifted = m_guard->Lift(kDriveItem);
    ASSERT_TRUE(lifted.ok) << lifted.reason;
    EXPECT_EQ(InChild([&] { return ChildOp::Create(Root() / "new"); }), 0);
}

TEST_F(MountGuardTest, StaysReadOnlyUntilTheLastItemIsLifted)
{
    ASSERT_TRUE(m_guard->Protect(kDriveItem, Root().string()).ok);
    // Two items hold one drive: lifting the first must keep it read-only.
    ASSERT_TRUE(m_guard->Protect(kOtherItem, Root().string()).ok);
    m_guard->Lift(kDriveItem);
    EXPECT_EQ(InChild([&] { return ChildOp::Create(Root() / "new"); }), EROFS);
    m_guard->Lift(kOtherItem);
    EXPECT_EQ(InChild([&] { return ChildOp::Create(Root() / "new"); }), 0);
}

TEST_F(MountGuardTest, RefusesTheRootAndFoldersWithoutAMountOfTheirOwn)
{
    fs::create_directory(Root() / "folder");
    TempFolder plain;
    // The root is only ever asked about: should the check fail, a remount
    // would make the machine read-only.
    EXPECT_TRUE(MountGuard::Refusal("/").has_value());
    EXPECT_TRUE(MountGuard::Refusal("//").has_value());
    // A folder on the image, a plain temporary folder and a missing path: none is a mount point of
    // its own, so Refusal gives a reason and Protect fails.
    for (const fs::path& path : {Root() / "folder", plain.Path(), Root() / "absent"}) {
        EXPECT_TRUE(MountGuard::Refusal(path.string()).has_value()) << path;
        EXPECT_FALSE(m_guard->Protect(kDriveItem, path.string()).ok) << path;
    }
    // The image's mount point itself is accepted.
    EXPECT_FALSE(MountGuard::Refusal(Root().string()).has_value());
}

// A drive mounted nosuid,nodev,noexec keeps those flags across protection.
class MountGuardFlagsTest : public MountGuardTest {
protected:
    std::string Options() const override { return "nosuid,nodev,noexec,noatime"; }
};

TEST_F(MountGuardFlagsTest, KeepsTheOtherMountFlags)
{
    // These four flags must be set before protecting, joined by ST_RDONLY while protected, and
    // still set without ST_RDONLY after lifting.
    const unsigned long kept = ST_NOSUID | ST_NODEV | ST_NOEXEC | ST_NOATIME;
    ASSERT_EQ(MountFlags(Root()) & kept, kept);
    ASSERT_TRUE(m_guard->Protect(kDriveItem, Root().string()).ok);
    EXPECT_EQ(MountFlags(Root()) & (kept | ST_RDONLY), kept | ST_RDONLY);
    ASSERT_TRUE(m_guard->Lift(kDriveItem).ok);
    EXPECT_EQ(MountFlags(Root()) & (kept | ST_RDONLY), kept);
}

// A drive that was read-only before stays read-only after lifting.
class MountGuardReadOnlyTest : public MountGuardTest {
protected:
    std::string Options() const override { return "ro"; }
};

TEST_F(MountGuardReadOnlyTest, LeavesAReadOnlyDriveReadOnly)
{
    ASSERT_TRUE(m_guard->Protect(kDriveItem, Root().string()).ok);
    ASSERT_TRUE(m_guard->Lift(kDriveItem).ok);
    // Lifting must not make writable a drive that was mounted read-only.
    EXPECT_NE(MountFlags(Root()) & ST_RDONLY, 0u);
}

} // namespace
