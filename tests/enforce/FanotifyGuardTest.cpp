/*
 * End-to-end tests of FanotifyGuard on real filesystems, run with root rights. Each fixture makes
 * a scratch area, starts the guard and builds a small tree. It write-protects the tree through
 * ImmutableGuard before adding fanotify marks, then probes access from forked children through
 * InChild, because this process's own opens are let through. Denials flow from the guard's log
 * callback into a DenialRecorder, which tests wait on. Teardown closes the fanotify group before
 * lifting the attribute.
 */
#include "EnforceTestSupport.h"
#include "support/RootSuite.h"

#include "daemon/enforce/FanotifyGuard.h"
#include "daemon/enforce/ImmutableGuard.h"
#include "daemon/enforce/MountGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <condition_variable>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Two item ids, protected together in some tests to check inodes that both items share.
constexpr std::int64_t kFolderItem = 1;
constexpr std::int64_t kFileItem = 2;

// Denials as the guard reports them, for the test to wait on.
class DenialRecorder {
public:
    // Runs `hook` on each report before recording it.
    void SetHook(std::function<void()> hook)
    {
        // Changes take effect for the next report; an empty function turns the hook off.
        std::lock_guard lock(m_mutex);
        m_hook = std::move(hook);
    }

    void Add(const DeniedOpen& denial)
    {
        // The hook is copied and run outside the lock, so it may call the guard or open marked
        // files without deadlocking against WaitFor.
        std::function<void()> hook;
        {
            std::lock_guard lock(m_mutex);
            hook = m_hook;
        }
        if (hook)
            hook();
        std::lock_guard lock(m_mutex);
        m_denials.push_back(denial);
        // Waiters wake only after the hook has returned, so a test that sees the denial also sees
        // the hook's effects.
        m_changed.notify_all();
    }

    // The first denial of `key`, once it is reported.
    std::optional<DeniedOpen> WaitFor(const InodeKey& key)
    {
        // Waits up to ten seconds. The predicate scans every denial so far, so one reported before
        // the call is found at once.
        std::unique_lock lock(m_mutex);
        const auto matches = [&](const DeniedOpen& denial) { return denial.key == key; };
        if (!m_changed.wait_for(lock, std::chrono::seconds(10),
                                [&] { return std::any_of(m_denials.begin(), m_denials.end(), matches); }))
            return std::nullopt;
        return *std::find_if(m_denials.begin(), m_denials.end(), matches);
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<DeniedOpen> m_denials;
    std::function<void()> m_hook;
};

// Starts the guard, or tells why this machine cannot.
std::unique_ptr<FanotifyGuard> StartGuard(std::string& why, FanotifyGuard::DenialLog log = {})
{
    // A guard that cannot be made throws std::system_error, which becomes a skip reason instead of
    // a failure.
    if (!RunsAsRoot()) {
        why = "needs root (CAP_SYS_ADMIN) for fanotify permission events";
        return nullptr;
    }
    try {
        return std::make_unique<FanotifyGuard>(std::move(log));
    } catch (const std::system_error& error) {
        why = std::string("fanotify permission events are unavailable: ") + error.what();
        return nullptr;
    }
}

// Full protection of item/{f1,f2,tool,sub/{f3,deeper/f4}} and of a file with
// a second link outside the item: the immutable attribute, then the marks.
class FanotifyGuardTest : public ScratchTest {
protected:
    void SetUp() override
    {
        // The base SetUp may already have skipped, and continuing would use a null scratch.
        ScratchTest::SetUp();
        if (IsSkipped())
            return;
        std::string why;
        // Every denial the guard reports goes to m_denials.
        m_fanotify = StartGuard(why, [this](const DeniedOpen& denial) { m_denials.Add(denial); });
        if (!m_fanotify)
            OSTREL_SKIP_WITHOUT(why);
        for (const char* file : {"item/f1", "item/f2", "item/sub/f3", "item/sub/deeper/f4"})
            WriteBytes(Path(file), "content");
        // tool is a copy of /bin/true made owner-executable for the exec test. f3-outside is a
        // second hard link to f3 outside the item, so a denial must follow the inode, not the
        // path.
        fs::copy_file("/bin/true", Path("item/tool"));
        fs::permissions(Path("item/tool"), fs::perms::owner_all);
        fs::create_hard_link(Path("item/sub/f3"), Path("f3-outside"));
        m_immutable = std::make_unique<ImmutableGuard>(m_journal);
    }

    void TearDown() override
    {
        // The marks go first: with the group closed, nothing can be held up.
        m_fanotify.reset();
        // Lifting every item ImmutableGuard still holds makes the files mutable again, so the
        // scratch can be removed.
        if (m_immutable)
            for (std::int64_t item : m_immutable->Items())
                m_immutable->Lift(item);
    }

    // The attribute comes first, then the marks. An ASSERT here returns only from this helper, and
    // the calling test then continues.
    void ProtectFully(std::int64_t item, const char* relative)
    {
        const ProtectOutcome write = m_immutable->Protect(item, Path(relative).string());
        ASSERT_TRUE(write.ok) << write.reason;
        const FanotifyOutcome full = m_fanotify->ProtectPath(item, Path(relative).string());
        ASSERT_TRUE(full.ok) << full.failedPath << ": " << full.reason;
    }

    // Reverse order of ProtectFully: the marks go before the attribute.
    void Lift(std::int64_t item)
    {
        m_fanotify->Lift(item);
        m_immutable->Lift(item);
    }

    // Members are destroyed in reverse order, so the guard, whose callback writes here, goes
    // before the recorder. The immutable guard goes before the journal it was given.
    DenialRecorder m_denials;
    std::unique_ptr<FanotifyGuard> m_fanotify;
    MemoryJournal m_journal;
    std::unique_ptr<ImmutableGuard> m_immutable;
};

// An access tried from another process: denied while the folder is fully
// protected, allowed once it is lifted.
struct Access {
    const char* name;
    std::function<int(const fs::path& root)> run;
};

// Each access returns 0 or the child's errno. Together they cover nested files, folder listings,
// exec and a link outside the item.
const std::vector<Access> kAccesses = {
    {"open a file", [](const fs::path& r) { return ChildOp::Read(r / "item/f1"); }},
    {"open a file two folders down", [](const fs::path& r) { return ChildOp::Read(r / "item/sub/deeper/f4"); }},
    {"list the folder", [](const fs::path& r) { return ChildOp::List(r / "item"); }},
    {"list a folder inside", [](const fs::path& r) { return ChildOp::List(r / "item/sub/deeper"); }},
    {"run a program", [](const fs::path& r) { return ChildOp::Execute(r / "item/tool"); }},
    {"open through a link outside the folder", [](const fs::path& r) { return ChildOp::Read(r / "f3-outside"); }},
    {"open with O_PATH and reopen through /proc",
     [](const fs::path& r) {
         // An O_PATH descriptor does not open the content. The reopen through /proc/self/fd is a
         // real open of the same inode and must be denied as well.
         const int path = ::open((r / "item/f2").c_str(), O_PATH | O_CLOEXEC);
         if (path < 0)
             return errno;
         const std::string proc = "/proc/self/fd/" + std::to_string(path);
         const int fd = ::open(proc.c_str(), O_RDONLY | O_CLOEXEC);
         const int result = fd < 0 ? errno : 0;
         if (fd >= 0)
             ::close(fd);
         ::close(path);
         return result;
     }},
};

// EPERM is the error a denied permission event gives the opener, and every access must succeed
// after lifting.
TEST_F(FanotifyGuardTest, FullProtectedFolderDeniesEveryOpenToOtherProcessesUntilLifted)
{
    ProtectFully(kFolderItem, "item");
    for (const Access& access : kAccesses)
        EXPECT_EQ(InChild([&] { return access.run(m_scratch->Path()); }), EPERM) << access.name;

    Lift(kFolderItem);
    for (const Access& access : kAccesses)
        EXPECT_EQ(InChild([&] { return access.run(m_scratch->Path()); }), 0) << access.name;
}

// The same reads from this process, not a child, succeed while the folder is protected.
TEST_F(FanotifyGuardTest, OwnProcessIsNeverDenied)
{
    ProtectFully(kFolderItem, "item");
    EXPECT_EQ(ChildOp::Read(Path("item/sub/f3")), 0);
    EXPECT_EQ(ChildOp::List(Path("item/sub")), 0);
}

TEST_F(FanotifyGuardTest, FullProtectedFileDeniesOnlyItself)
{
    ProtectFully(kFileItem, "item/f1");
    EXPECT_EQ(InChild([&] { return ChildOp::Read(Path("item/f1")); }), EPERM);
    EXPECT_EQ(InChild([&] { return ChildOp::Read(Path("item/f2")); }), 0);
    EXPECT_EQ(InChild([&] { return ChildOp::List(Path("item")); }), 0);
    Lift(kFileItem);
    EXPECT_EQ(InChild([&] { return ChildOp::Read(Path("item/f1")); }), 0);
}

// f3 belongs to both items. After the folder is lifted, its inode stays denied through either
// link, while the rest of the folder opens again.
TEST_F(FanotifyGuardTest, SharedInodesStayDeniedUntilTheLastItemIsLifted)
{
    ProtectFully(kFolderItem, "item");
    ProtectFully(kFileItem, "item/sub/f3");

    Lift(kFolderItem);
    EXPECT_EQ(InChild([&] { return ChildOp::Read(Path("item/sub/f3")); }), EPERM);
    EXPECT_EQ(InChild([&] { return ChildOp::Read(Path("f3-outside")); }), EPERM);
    EXPECT_EQ(InChild([&] { return ChildOp::Read(Path("item/f1")); }), 0);
    EXPECT_EQ(InChild([&] { return ChildOp::List(Path("item/sub")); }), 0);

    Lift(kFileItem);
    EXPECT_EQ(InChild([&] { return ChildOp::Read(Path("item/sub/f3")); }), 0);
}

// Denies answers from the guard's own table. The report must name a real process other than this
// test, that is, the forked child.
TEST_F(FanotifyGuardTest, ReportsEachDenialWithTheProcess)
{
    ProtectFully(kFileItem, "item/f1");
    struct stat status {};
    ASSERT_EQ(::stat(Path("item/f1").c_str(), &status), 0);
    const InodeKey key{status.st_dev, status.st_ino};
    EXPECT_TRUE(m_fanotify->Denies(key));

    EXPECT_EQ(InChild([&] { return ChildOp::Read(Path("item/f1")); }), EPERM);
    const auto denial = m_denials.WaitFor(key);
    ASSERT_TRUE(denial.has_value());
    EXPECT_GT(denial->pid, 0);
    EXPECT_NE(denial->pid, ::getpid());
}

TEST_F(FanotifyGuardTest, ReportMayUseTheGuardAndOpenProtectedFiles)
{
    ProtectFully(kFileItem, "item/f1");
    // Lifting opens the marked file to remove its mark, whose event the
    // reader must answer while the report is still running.
    m_denials.SetHook([this] {
        m_fanotify->Lift(kFileItem);
        EXPECT_EQ(ChildOp::Read(Path("item/f1")), 0);
    });
    struct stat status {};
    ASSERT_EQ(::stat(Path("item/f1").c_str(), &status), 0);

    // The first child is denied and fires the hook, which lifts the item from inside the report;
    // the second child then opens freely.
    EXPECT_EQ(InChild([&] { return ChildOp::Read(Path("item/f1")); }), EPERM);
    ASSERT_TRUE(m_denials.WaitFor(InodeKey{status.st_dev, status.st_ino}).has_value());
    EXPECT_EQ(InChild([&] { return ChildOp::Read(Path("item/f1")); }), 0);
    m_denials.SetHook({});
}

// With the group closed, reads and listing pass, but the immutable attribute still refuses the
// append with EPERM.
TEST_F(FanotifyGuardTest, ClosingTheGroupLetsEveryOpenThrough)
{
    ProtectFully(kFolderItem, "item");
    m_fanotify.reset();
    EXPECT_EQ(InChild([&] { return ChildOp::Read(Path("item/sub/deeper/f4")); }), 0);
    EXPECT_EQ(InChild([&] { return ChildOp::List(Path("item")); }), 0);
    // Write protection stays.
    EXPECT_EQ(InChild([&] { return ChildOp::Append(Path("item/f1")); }), EPERM);
}

// Sets fs.fanotify.max_queued_events, the queue limit a group takes when it
// is made, and puts the old value back when it goes: held only while a
// group is made, as other groups of the machine are made with it meanwhile.
class QueueLimitScope {
public:
    // If the value cannot be read, m_old stays -1, so nothing is written or restored and Valid
    // reports false.
    explicit QueueLimitScope(int limit)
    {
        std::ifstream(kPath) >> m_old;
        if (m_old >= 0)
            std::ofstream(kPath) << limit;
    }
    ~QueueLimitScope()
    {
        if (m_old >= 0)
            std::ofstream(kPath) << m_old;
    }
    bool Valid() const { return m_old >= 0; }

private:
    static constexpr const char* kPath = "/proc/sys/fs/fanotify/max_queued_events";
    int m_old = -1;
};

// A permission event that finds a bounded queue full is dropped by the
// kernel and its open let through. The guard's queue is unlimited, so even
// a system limit of 0 (every event would find the queue full) lets nothing in.
TEST_F(FanotifyGuardTest, OpensStayDeniedWhateverTheSystemQueueLimit)
{
    // The limit is 0 only while this guard is made, and it is restored when the braces close,
    // before any access.
    std::unique_ptr<FanotifyGuard> guard;
    {
        QueueLimitScope noQueue(0);
        ASSERT_TRUE(noQueue.Valid()) << "cannot read fs.fanotify.max_queued_events";
        std::string why;
        guard = StartGuard(why);
        ASSERT_TRUE(guard) << why;
    }
    // The fixture's ImmutableGuard write-protects the folder; this separate guard adds the marks.
    ASSERT_TRUE(m_immutable->Protect(kFolderItem, Path("item").string()).ok);
    const FanotifyOutcome full = guard->ProtectPath(kFolderItem, Path("item").string());
    ASSERT_TRUE(full.ok) << full.reason;
    for (const char* file : {"item/f1", "item/f2", "item/sub/f3", "item/sub/deeper/f4"})
        EXPECT_EQ(InChild([&] { return ChildOp::Read(Path(file)); }), EPERM) << file;
    EXPECT_EQ(InChild([&] { return ChildOp::List(Path("item/sub")); }), EPERM);
    // Zero overflows shows that no event was dropped.
    EXPECT_EQ(guard->Overflows(), 0u);
}

TEST_F(FanotifyGuardTest, MissingPathIsRefusedAndLeavesNothingDenied)
{
    // Nothing is made at "absent", so the call must fail and leave no mark on existing files.
    const FanotifyOutcome outcome = m_fanotify->ProtectPath(kFolderItem, Path("absent").string());
    EXPECT_FALSE(outcome.ok);
    struct stat status {};
    ASSERT_EQ(::stat(Path("item/f1").c_str(), &status), 0);
    EXPECT_FALSE(m_fanotify->Denies(InodeKey{status.st_dev, status.st_ino}));
}

// A whole filesystem, on a loop-mounted image (never the machine's own).
class FanotifyFilesystemTest : public ::testing::Test {
protected:
    // Needs both a loop image and the guard; if either is missing, the test is skipped.
    void SetUp() override
    {
        std::string why;
        m_image = LoopImage::Make(why);
        if (!m_image)
            OSTREL_SKIP_WITHOUT(why);
        m_fanotify = StartGuard(why);
        if (!m_fanotify)
            OSTREL_SKIP_WITHOUT(why);
        WriteBytes(m_image->MountPoint() / "folder/file", "content");
    }

    // Only the guard is closed here; the image unmounts when m_image goes.
    void TearDown() override { m_fanotify.reset(); }

    std::unique_ptr<LoopImage> m_image;
    std::unique_ptr<FanotifyGuard> m_fanotify;
};

// A filesystem mark also covers files created after it: the child's create fails with EPERM, while
// this process still reads.
TEST_F(FanotifyFilesystemTest, DeniesEveryOpenOnTheDriveUntilLifted)
{
    const fs::path root = m_image->MountPoint();
    const FanotifyOutcome outcome = m_fanotify->ProtectFilesystem(kFolderItem, root.string());
    ASSERT_TRUE(outcome.ok) << outcome.reason;
    EXPECT_EQ(InChild([&] { return ChildOp::Read(root / "folder/file"); }), EPERM);
    EXPECT_EQ(InChild([&] { return ChildOp::List(root); }), EPERM);
    EXPECT_EQ(InChild([&] { return ChildOp::Create(root / "new"); }), EPERM);
    EXPECT_EQ(ChildOp::Read(root / "folder/file"), 0);

    m_fanotify->Lift(kFolderItem);
    EXPECT_EQ(InChild([&] { return ChildOp::Read(root / "folder/file"); }), 0);
    EXPECT_EQ(InChild([&] { return ChildOp::List(root); }), 0);
}

// Two items mark the same filesystem, and it stays denied until both are lifted.
TEST_F(FanotifyFilesystemTest, StaysDeniedUntilTheLastItemIsLifted)
{
    const fs::path root = m_image->MountPoint();
    ASSERT_TRUE(m_fanotify->ProtectFilesystem(kFolderItem, root.string()).ok);
    ASSERT_TRUE(m_fanotify->ProtectFilesystem(kFileItem, root.string()).ok);
    m_fanotify->Lift(kFolderItem);
    EXPECT_EQ(InChild([&] { return ChildOp::Read(root / "folder/file"); }), EPERM);
    m_fanotify->Lift(kFileItem);
    EXPECT_EQ(InChild([&] { return ChildOp::Read(root / "folder/file"); }), 0);
}

// The root filesystem is only ever asked about, never offered to the guard:
// should the check fail, a mark there would hold up the whole machine.
TEST_F(FanotifyFilesystemTest, RefusesFoldersThatAreNotMounts)
{
    // Refusal must give a reason for "/". The guard itself is offered only a subfolder of the
    // image and a plain temporary folder, neither a mount point, and both must fail.
    EXPECT_TRUE(MountGuard::Refusal("/").has_value());
    EXPECT_FALSE(m_fanotify->ProtectFilesystem(kFolderItem, (m_image->MountPoint() / "folder").string()).ok);
    TempFolder plain;
    EXPECT_FALSE(m_fanotify->ProtectFilesystem(kFolderItem, plain.Path().string()).ok);
}

} // namespace
