// What ostreld's protection does on disk, seen from another process: write
// protection stops every change, full protection every open, pause and
// release let them through, resume stops them again, and removal or an
// accepted exit leaves nothing behind.
#include "EnforcedDaemonFixture.h"
#include "support/RootSuite.h"

#include "daemon/enforce/ProtectionSafety.h"
#include "protocol/ItemRecords.h"
#include "protocol/PasswordTransform.h"

#include <algorithm>

#include <cerrno>
#include <functional>

namespace {

namespace fs = std::filesystem;

// One change tried in a protected folder by another process. Each undoes
// itself when it succeeds, so that it can be tried again.
struct ChangeCase {
    // Streamed after a failed expectation, so the failure report names the change.
    const char* name;
    // Returns an errno value: 0 when the change went through, otherwise the error of the attempted
    // step.
    std::function<int(const fs::path& folder)> attempt;
};

// The undo runs only when the change succeeded, so the folder is back to its starting contents for
// the next row or phase. The caller gets the change's own result and never the undo's.
int Undone(int error, const std::function<void()>& undo)
{
    if (error == 0)
        undo();
    return error;
}

// Every row acts on names the test creates first (file.txt, victim.txt, sub/inner.txt, empty).
// "write a file" needs no undo because an append leaves the file in place.
const std::vector<ChangeCase> kChanges = {
    {"write a file", [](const fs::path& f) { return ChildOp::Append(f / "file.txt"); }},
    {"delete a file",
     [](const fs::path& f) { return Undone(ChildOp::Remove(f / "victim.txt"), [&] { ChildOp::Create(f / "victim.txt"); }); }},
    {"rename a file",
     [](const fs::path& f) {
         // Moving the file back matters because "write a file" and later phases expect file.txt at
         // its old name.
         return Undone(ChildOp::Rename(f / "file.txt", f / "moved.txt"), [&] { ChildOp::Rename(f / "moved.txt", f / "file.txt"); });
     }},
    {"create a file", [](const fs::path& f) { return Undone(ChildOp::Create(f / "new.txt"), [&] { ChildOp::Remove(f / "new.txt"); }); }},
    {"create a folder",
     [](const fs::path& f) { return Undone(ChildOp::MakeFolder(f / "newdir"), [&] { ChildOp::RemoveFolder(f / "newdir"); }); }},
    {"delete in a subfolder",
     [](const fs::path& f) { return Undone(ChildOp::Remove(f / "sub/inner.txt"), [&] { ChildOp::Create(f / "sub/inner.txt"); }); }},
    {"delete a subfolder",
     [](const fs::path& f) { return Undone(ChildOp::RemoveFolder(f / "empty"), [&] { ChildOp::MakeFolder(f / "empty"); }); }},
};

class DaemonWriteProtectionTest : public EnforcedDaemonTest {
protected:
    // Every change of the table from another process: each gives `error`.
    void ExpectEveryChange(const fs::path& folder, int error)
    {
        // The lambda runs inside the child, so the undo from Undone also happens there, in the
        // same process as the change.
        for (const ChangeCase& change : kChanges)
            EXPECT_EQ(InChild([&] { return change.attempt(folder); }), error) << change.name;
    }
};

// Each change runs in a child process through InChild, with SCOPED_TRACE naming the phase. A
// paused phase expects 0 from every row, and Undone reverts each success, so the same folder can
// be checked again in the next phase.
TEST_F(DaemonWriteProtectionTest, ChangesFailWhileProtectedAndSucceedWhilePaused)
{
    MakeOnDriveC("Docs/file.txt");
    MakeOnDriveC("Docs/victim.txt");
    MakeOnDriveC("Docs/sub/inner.txt");
    // "delete a subfolder" removes this as a folder with RemoveFolder, so it must exist as an
    // empty folder before the first phase.
    MakeOnDriveC("Docs/empty/");
    // The item is named in drive form with a trailing backslash. `host` is where the child
    // processes act on disk.
    const std::string folder = "C:\\Docs\\";
    const fs::path host = OnDriveC("Docs");
    ASSERT_TRUE(Add(folder, WriteFolder));
    {
        SCOPED_TRACE("protected");
        ExpectEveryChange(host, EPERM);
    }
    ASSERT_TRUE(Pause(folder, WriteFolder));
    {
        SCOPED_TRACE("paused by an upper-case record");
        ExpectEveryChange(host, 0);
    }
    ASSERT_TRUE(Resume(folder, WriteFolder));
    {
        SCOPED_TRACE("resumed");
        ExpectEveryChange(host, EPERM);
    }
    // The pause-all and resume-all codes take only the password and act on every item at once.
    // Here that is the one folder.
    ASSERT_TRUE(Send(IOCTL_PAUSE_ALL, m_password));
    {
        SCOPED_TRACE("all paused");
        ExpectEveryChange(host, 0);
    }
    ASSERT_TRUE(Send(IOCTL_RESUME_ALL, m_password));
    {
        SCOPED_TRACE("all resumed");
        ExpectEveryChange(host, EPERM);
    }
    // After removal, the check goes beyond the errors: no path under drive C may keep the
    // immutable attribute.
    ASSERT_TRUE(Remove(folder, WriteFolder));
    EXPECT_TRUE(ImmutablePaths(m_sandbox.DriveC()).empty());
    ExpectEveryChange(host, 0);
}

// Write protection on a file stops append and delete but leaves reading possible. Removing the
// item makes the append succeed.
TEST_F(DaemonWriteProtectionTest, AWriteProtectedFileCannotChangeButCanBeRead)
{
    const std::string file = MakeOnDriveC("Report.doc");
    ASSERT_TRUE(Add(file, WriteFile));
    EXPECT_EQ(InChild([&] { return ChildOp::Append(OnDriveC("Report.doc")); }), EPERM);
    EXPECT_EQ(InChild([&] { return ChildOp::Remove(OnDriveC("Report.doc")); }), EPERM);
    EXPECT_EQ(InChild([&] { return ChildOp::Read(OnDriveC("Report.doc")); }), 0);
    ASSERT_TRUE(Remove(file, WriteFile));
    EXPECT_EQ(InChild([&] { return ChildOp::Append(OnDriveC("Report.doc")); }), 0);
}

// One access that full protection must stop.
struct OpenCase {
    const char* name;
    std::function<int(const fs::path& driveC)> attempt;
};

// Each row takes the root of drive C. The rows cover the file item, the folder item, and content
// one and two levels below the folder.
const std::vector<OpenCase> kOpens = {
    {"open the protected file", [](const fs::path& c) { return ChildOp::Read(c / "Secret.txt"); }},
    {"list the protected folder", [](const fs::path& c) { return ChildOp::List(c / "Vault"); }},
    {"open a file in the folder", [](const fs::path& c) { return ChildOp::Read(c / "Vault/a.txt"); }},
    {"list a subfolder", [](const fs::path& c) { return ChildOp::List(c / "Vault/sub"); }},
    {"open a file in a subfolder", [](const fs::path& c) { return ChildOp::Read(c / "Vault/sub/b.txt"); }},
};

class DaemonFullProtectionTest : public EnforcedDaemonTest {
protected:
    void SetUp() override
    {
        EnforcedDaemonTest::SetUp();
        // A skipped or failed base SetUp has no usable daemon, so no files are made and no items
        // are added.
        if (IsSkipped() || HasFatalFailure())
            return;
        m_file = MakeOnDriveC("Secret.txt");
        MakeOnDriveC("Vault/a.txt");
        MakeOnDriveC("Vault/sub/b.txt");
        m_folder = "C:\\Vault\\";
        // ASSERT inside SetUp ends only SetUp. gtest then skips the test body because a fatal
        // failure was recorded.
        ASSERT_TRUE(Add(m_file, FullFile));
        ASSERT_TRUE(Add(m_folder, FullFolder));
    }

    void ExpectEveryOpen(int error)
    {
        for (const OpenCase& open : kOpens)
            EXPECT_EQ(InChild([&] { return open.attempt(m_sandbox.DriveC()); }), error) << open.name;
    }

    std::string m_file;
    std::string m_folder;
};

TEST_F(DaemonFullProtectionTest, OpensFailUntilReleasedAndAgainAfterResume)
{
    ExpectEveryOpen(EPERM);
    // Full protection also denies writes, not only reads and listings.
    EXPECT_EQ(InChild([&] { return ChildOp::Append(OnDriveC("Secret.txt")); }), EPERM);
    // The release pauses both items while it opens them, then resumes them.
    ASSERT_TRUE(Pause(m_file, FullFile));
    // Both items must be paused, because kOpens touches both the file and the folder. Pausing only
    // one would leave some rows at EPERM.
    ASSERT_TRUE(Pause(m_folder, FullFolder));
    ExpectEveryOpen(0);
    ASSERT_TRUE(Resume(m_file, FullFile));
    ASSERT_TRUE(Resume(m_folder, FullFolder));
    ExpectEveryOpen(EPERM);
}

TEST_F(DaemonFullProtectionTest, ExitLiftsEverythingAndTheListBuildProtectsAgain)
{
    // A wrong password is refused and protection stays in place. The correct one returns the
    // daemon to the needs-list state with every flag lifted.
    EXPECT_FALSE(Send(IOCTL_EXIT, ScramblePassword("wrong")));
    ExpectEveryOpen(EPERM);
    ASSERT_TRUE(Send(IOCTL_EXIT, m_password));
    EXPECT_EQ(State(m_client), kStateNeedsList);
    ExpectEveryOpen(0);
    EXPECT_TRUE(ImmutablePaths(m_sandbox.DriveC()).empty());

    // InitList rebuilds protection from the stored items. A second call must leave the same
    // protection, not fail or double it.
    ASSERT_TRUE(InitList());
    EXPECT_EQ(State(m_client), kStateReady);
    ExpectEveryOpen(EPERM);
    ASSERT_TRUE(InitList());  // idempotent
    ExpectEveryOpen(EPERM);
}

TEST_F(DaemonFullProtectionTest, RemovalLeavesNothingImmutableOrMarked)
{
    ASSERT_TRUE(Remove(m_file, FullFile));
    ASSERT_TRUE(Remove(m_folder, FullFolder));
    ExpectEveryOpen(0);
    EXPECT_TRUE(ImmutablePaths(m_sandbox.DriveC()).empty());
}

TEST_F(DaemonFullProtectionTest, ProtectionOutlivesTheConnectionThatAskedForIt)
{
    // Closing the connection that added the items does not lift them. A fresh connection finds the
    // daemon ready and the items still enforced.
    m_client.Close();
    ExpectEveryOpen(EPERM);
    DeviceClient other;
    ASSERT_TRUE(other.Connect(m_sandbox.SocketPath()));
    EXPECT_EQ(State(other), kStateReady);
    ExpectEveryOpen(EPERM);
}

TEST_F(EnforcedDaemonTest, AFileImmutableBeforeItsItemStaysImmutableAfterRemoval)
{
    const std::string file = MakeOnDriveC("Frozen.txt");
    MakeOnDriveC("Tree/own.txt");
    MakeOnDriveC("Tree/frozen.txt");
    // These two flags are set before any item exists. After both items are removed, exactly these
    // two paths must remain immutable.
    ASSERT_EQ(SetImmutable(OnDriveC("Frozen.txt"), true), 0);
    ASSERT_EQ(SetImmutable(OnDriveC("Tree/frozen.txt"), true), 0);

    ASSERT_TRUE(Add(file, WriteFile));
    ASSERT_TRUE(Add("C:\\Tree\\", FullFolder));
    // A file inside a fully protected folder gets the flag from the folder item.
    EXPECT_TRUE(CarriesImmutable(OnDriveC("Tree/own.txt")));
    ASSERT_TRUE(Remove(file, WriteFile));
    ASSERT_TRUE(Remove("C:\\Tree\\", FullFolder));

    std::vector<std::string> left = ImmutablePaths(m_sandbox.DriveC());
    // Sorted so the comparison does not depend on the order ImmutablePaths returns.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{OnDriveC("Frozen.txt").string(), OnDriveC("Tree/frozen.txt").string()}));
}

TEST_F(EnforcedDaemonTest, OverlappingItemsKeepTheStrongestProtectionUntilTheLastGoes)
{
    MakeOnDriveC("Shared/inner.txt");
    const std::string inner = "C:\\Shared\\inner.txt";
    ASSERT_TRUE(Add("C:\\Shared\\", WriteFolder));
    ASSERT_TRUE(Add(inner, FullFile));
    ASSERT_TRUE(Add(inner, WriteFile));
    // Three items cover inner.txt. The full file item decides the read, giving EPERM.
    EXPECT_EQ(InChild([&] { return ChildOp::Read(OnDriveC("Shared/inner.txt")); }), EPERM);

    ASSERT_TRUE(Pause(inner, FullFile));
    EXPECT_EQ(InChild([&] { return ChildOp::Read(OnDriveC("Shared/inner.txt")); }), 0);
    // With the full item paused, reads pass, but both write items still stop an append.
    EXPECT_EQ(InChild([&] { return ChildOp::Append(OnDriveC("Shared/inner.txt")); }), EPERM);
    ASSERT_TRUE(Remove("C:\\Shared\\", WriteFolder));
    EXPECT_EQ(InChild([&] { return ChildOp::Append(OnDriveC("Shared/inner.txt")); }), EPERM);
    // Without the folder item, the folder takes new files. inner.txt stays locked by its own write
    // item.
    EXPECT_EQ(InChild([&] { return ChildOp::Create(OnDriveC("Shared/new.txt")); }), 0);
    ASSERT_TRUE(Remove(inner, WriteFile));
    // The only remaining item is full but paused, so the append succeeds.
    EXPECT_EQ(InChild([&] { return ChildOp::Append(OnDriveC("Shared/inner.txt")); }), 0);
    ASSERT_TRUE(Remove(inner, FullFile));
    EXPECT_TRUE(ImmutablePaths(m_sandbox.DriveC()).empty());
}

// A drive: D: is an ext4 image of its own.
struct DriveCase {
    const char* name;
    ItemCategory category;
    std::function<int(const fs::path& root)> stopped;
    // WriteDrive is expected to fail with EROFS and FullDrive with EPERM.
    int error;
};

const std::vector<DriveCase> kDrives = {
    {"WriteDrive", WriteDrive, [](const fs::path& r) { return ChildOp::Create(r / "new.txt"); }, EROFS},
    {"FullDrive", FullDrive, [](const fs::path& r) { return ChildOp::Read(r / "file.txt"); }, EPERM},
};

class DaemonDriveTest : public EnforcedDaemonTest, public ::testing::WithParamInterface<DriveCase> {};

TEST_P(DaemonDriveTest, ADriveOfItsOwnIsProtectedPausedAndReleased)
{
    // The D: checks need a separately mounted ext4 image. Without one the whole case is skipped.
    if (!m_sandbox.DriveDIsMounted())
        OSTREL_SKIP_WITHOUT("drive D: could not be an ext4 image (loop devices or mkfs.ext4 missing)");
    const DriveCase& row = GetParam();
    WriteTestFile(m_sandbox.DriveD() / "file.txt", "content");
    MakeOnDriveC("plain.txt");
    // The same drive is named "D" here and "d:\\" in the pause. The test expects every spelling to
    // reach one item.
    ASSERT_TRUE(Add("D", row.category));
    EXPECT_EQ(InChild([&] { return row.stopped(m_sandbox.DriveD()); }), row.error);
    EXPECT_EQ(InChild([&] { return ChildOp::Read(OnDriveC("plain.txt")); }), 0) << "only the drive's filesystem is stopped";
    ASSERT_TRUE(Pause("d:\\", row.category));
    EXPECT_EQ(InChild([&] { return row.stopped(m_sandbox.DriveD()); }), 0);
    // Removes the file a paused WriteDrive let the child create, so later Create attempts start
    // without it. Its result is ignored because under FullDrive no file was made.
    ChildOp::Remove(m_sandbox.DriveD() / "new.txt");
    ASSERT_TRUE(Resume("D", row.category));
    EXPECT_EQ(InChild([&] { return row.stopped(m_sandbox.DriveD()); }), row.error);
    ASSERT_TRUE(Remove("D", row.category));
    EXPECT_EQ(InChild([&] { return row.stopped(m_sandbox.DriveD()); }), 0);
}

INSTANTIATE_TEST_SUITE_P(Drives, DaemonDriveTest, ::testing::ValuesIn(kDrives),
                         [](const ::testing::TestParamInfo<DriveCase>& row) { return std::string(row.param.name); });

// Clears the immutable attribute of one file when it goes, should a test
// have failed to keep it off.
class FlagClearer {
public:
    explicit FlagClearer(fs::path file) : m_file(std::move(file)) {}
    // Not copyable, so the attribute is cleared once, by the single owner.
    FlagClearer(const FlagClearer&) = delete;
    FlagClearer& operator=(const FlagClearer&) = delete;
    // Runs on every way out of the test, including a failed ASSERT, so the daemon binary is not
    // left immutable.
    ~FlagClearer() { SetImmutable(m_file, false); }

private:
    fs::path m_file;
};

TEST_F(EnforcedDaemonTest, UnsafeItemsAreRefusedAndNothingIsChanged)
{
    // The daemon refuses "/" with this check before it changes anything; a
    // fault here must stop the test before the daemon is asked.
    ASSERT_TRUE(ProtectionSafety::Refusal("//", {}).has_value());
    // "//" and "/" must both be refused by the safety check itself before any daemon call is made.
    ASSERT_TRUE(ProtectionSafety::Refusal("/", {}).has_value());
    const FlagClearer binaryGuard(OSTRELD_PATH);
    // E: is the whole machine, H: the sandbox with the daemon's folders,
    // B: the folder of the daemon's binary.
    m_sandbox.MapDrive('E', "/");
    // H: maps the whole sandbox root, so a folder holding the daemon's data folder can be named.
    m_sandbox.MapDrive('H', m_sandbox.Root());
    m_sandbox.MapDrive('B', fs::path(OSTRELD_PATH).parent_path());
    struct Refused {
        const char* why;
        std::string path;
        ItemCategory category;
    };
    const std::vector<Refused> cases = {
        {"the root of the whole machine as a folder", "E:\\", WriteFolder},
        {"C:\\ added as a folder gives C:\\\\, which is \"/\"", "E:\\\\", WriteFolder},
        {"a drive without a mount of its own", "C", WriteDrive},
        {"a drive without a mount of its own, fully", "C", FullDrive},
        {"the data folder", "H:\\data\\", WriteFolder},
        {"a list file in the data folder", "H:\\data\\1.lok", FullFile},
        {"the socket folder", "H:\\sysroot\\run\\ostrel\\", FullFolder},
        {"a folder that holds the data folder", "H:\\", WriteFolder},
        {"the daemon's binary", "B:\\" + fs::path(OSTRELD_PATH).filename().string(), WriteFile},
    };
    // Creates the list files first, so the "list file in the data folder" row names a real file.
    ASSERT_TRUE(InitList());  // the list files exist
    for (const Refused& item : cases) {
        SCOPED_TRACE(item.why);
        EXPECT_FALSE(Add(item.path, item.category));
    }
    // Besides each Add failing, nothing may have been flagged: not the binary, nothing under the
    // sandbox root. The data folder must stay listable from another process.
    EXPECT_FALSE(IsImmutable(OSTRELD_PATH));
    EXPECT_TRUE(ImmutablePaths(m_sandbox.Root()).empty());
    EXPECT_EQ(InChild([&] { return ChildOp::List(m_sandbox.DataFolder()); }), 0);
    // The daemon still serves.
    EXPECT_TRUE(Send(IOCTL_CHECK_PASSWORD, m_password));
}

} // namespace
