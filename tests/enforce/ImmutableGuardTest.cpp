/*
 * Tests ImmutableGuard against a real scratch tree. Each test protects an item by number and path,
 * checks which inodes became immutable and what the MemoryJournal recorded, tries changes from
 * child processes through InChild, and lifts the item again. The tests cover overlapping items,
 * restarts that Adopt the journal's entries, a journal whose record call fails, replaced inodes,
 * renamed parents, files created during the walk and filesystems without inode flags. TearDown
 * requires that the journal reported no faults.
 */
#include "EnforceTestSupport.h"
#include "support/RootSuite.h"

#include "daemon/enforce/ImmutableGuard.h"
#include "daemon/enforce/InodeFlags.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <csignal>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// These are only item numbers: nothing passes a kind to the guard, and kFileItem is also used for
// folders below, such as item/sub.
constexpr std::int64_t kFolderItem = 1;
constexpr std::int64_t kFileItem = 2;

// A tree under a folder that carries the immutable attribute:
// item/{f1,f2,sub/{f3,empty/,deeper/f4}}.
class ImmutableGuardTest : public ScratchTest {
protected:
    void SetUp() override
    {
        ScratchTest::SetUp();
        // When the base fixture has skipped the test, neither the tree nor the guard is made, so
        // m_guard stays null.
        if (IsSkipped())
            return;
        for (const char* file : {"item/f1", "item/f2", "item/sub/f3", "item/sub/deeper/f4"})
            WriteBytes(Path(file), "content");
        // Nothing else creates item/sub/empty. It is the target of the "delete an empty folder"
        // row and one of the eight inodes counted below.
        fs::create_directories(Path("item/sub/empty"));
        m_guard = std::make_unique<ImmutableGuard>(m_journal);
    }

    // front() is only streamed when the expectation fails, that is when Faults() is not empty.
    void TearDown() override { EXPECT_TRUE(m_journal.Faults().empty()) << m_journal.Faults().front(); }

    // A failed ASSERT here returns only from this helper, so the calling test goes on after a
    // failed Protect.
    void Protect(std::int64_t item, const char* relative)
    {
        const ProtectOutcome outcome = m_guard->Protect(item, Path(relative).string());
        ASSERT_TRUE(outcome.ok) << outcome.failedPath << ": " << outcome.reason;
    }

    // The paths of the tree that are immutable now.
    std::vector<std::string> ImmutablePaths() const
    {
        std::vector<std::string> paths;
        // Walks the whole scratch folder, not only item/, so entries outside it count too. Each
        // path comes back relative, e.g. item/sub/f3.
        for (const auto& entry : fs::recursive_directory_iterator(m_scratch->Path()))
            if (IsImmutable(entry.path()))
                paths.push_back(fs::relative(entry.path(), m_scratch->Path()).string());
        return paths;
    }

    MemoryJournal m_journal;
    std::unique_ptr<ImmutableGuard> m_guard;
};

// A change tried from another process, which must fail while the folder is
// write-protected and succeed once it is lifted. Rows run in order.
struct Change {
    const char* name;
    std::function<int(const fs::path& root)> run;
};

// Each row returns 0 or an errno. In the writable pass, rows touching f2 and f3 rely on earlier
// rows, and the last row renames item itself, so it must stay last or the rows after it would miss
// their paths.
const std::vector<Change> kChanges = {
    {"append to a file", [](const fs::path& r) { return ChildOp::Append(r / "item/f1"); }},
    {"append to a file two folders down", [](const fs::path& r) { return ChildOp::Append(r / "item/sub/deeper/f4"); }},
    {"truncate a file", [](const fs::path& r) { return ::truncate((r / "item/f1").c_str(), 0) == 0 ? 0 : errno; }},
    {"change a file's mode", [](const fs::path& r) { return ::chmod((r / "item/f1").c_str(), 0600) == 0 ? 0 : errno; }},
    {"set an extended attribute",
     [](const fs::path& r) { return ::setxattr((r / "item/f2").c_str(), "user.note", "v", 1, 0) == 0 ? 0 : errno; }},
    {"create a file", [](const fs::path& r) { return ChildOp::Create(r / "item/new"); }},
    {"create a folder", [](const fs::path& r) { return ChildOp::MakeFolder(r / "item/sub/newfolder"); }},
    {"delete a file", [](const fs::path& r) { return ChildOp::Remove(r / "item/f2"); }},
    {"delete an empty folder", [](const fs::path& r) { return ChildOp::RemoveFolder(r / "item/sub/empty"); }},
    {"rename a file", [](const fs::path& r) { return ChildOp::Rename(r / "item/sub/f3", r / "item/sub/f3b"); }},
    {"move a file out", [](const fs::path& r) { return ChildOp::Rename(r / "item/sub/deeper/f4", r / "f4"); }},
    {"hard-link a file elsewhere",
     [](const fs::path& r) { return ::link((r / "item/f1").c_str(), (r / "f1-link").c_str()) == 0 ? 0 : errno; }},
    {"rename the protected folder", [](const fs::path& r) { return ChildOp::Rename(r / "item", r / "renamed"); }},
};

TEST_F(ImmutableGuardTest, WriteProtectedFolderRefusesEveryChangeUntilLifted)
{
    Protect(kFolderItem, "item");
    // Every row must fail with EPERM, whether it touches an immutable file or an entry of an
    // immutable folder.
    for (const Change& change : kChanges)
        EXPECT_EQ(InChild([&] { return change.run(m_scratch->Path()); }), EPERM) << change.name;

    // Lifting must reach every inode, so unreachable is empty and no path under the scratch folder
    // stays immutable.
    const LiftOutcome lifted = m_guard->Lift(kFolderItem);
    EXPECT_TRUE(lifted.unreachable.empty());
    EXPECT_TRUE(ImmutablePaths().empty());
    // The second pass runs in table order on the writable tree, so the file rows finish before the
    // folder is renamed away.
    for (const Change& change : kChanges)
        EXPECT_EQ(InChild([&] { return change.run(m_scratch->Path()); }), 0) << change.name;
}

// A FIFO or a socket cannot carry the attribute: the folder holding them is
// protected all the same, they are reported, and its flag keeps them in place.
TEST_F(ImmutableGuardTest, FolderHoldingAFifoAndASocketIsProtectedAndReportsThem)
{
    // The FIFO sits two levels down and the socket directly in item, so both sit inside folders
    // that get protected.
    const fs::path pipe = Path("item/sub/pipe");
    const fs::path socketPath = Path("item/socket");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path has a fixed size, and a longer scratch path would cut the bound name short, so the
    // test stops instead.
    ASSERT_LT(socketPath.string().size(), sizeof(address.sun_path)) << socketPath;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
    // Binding creates the socket inode on disk, and that inode stays after the listener is closed.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0) << std::strerror(errno);
    ::close(listener);

    const ProtectOutcome outcome = m_guard->Protect(kFolderItem, Path("item").string());
    ASSERT_TRUE(outcome.ok) << outcome.failedPath << ": " << outcome.reason;
    std::set<std::string> skipped;
    // The skipped paths are compared as a set because the walk order is not fixed. Each one is the
    // full path as built by Path().
    for (const WalkSkip& skip : outcome.skipped)
        skipped.insert(skip.path);
    EXPECT_EQ(skipped, (std::set<std::string>{pipe.string(), socketPath.string()}));
    EXPECT_TRUE(IsImmutable(Path("item/sub")));
    // Removing the FIFO and renaming the socket change entries of their immutable parent folders,
    // which is why both return EPERM.
    EXPECT_EQ(InChild([&] { return ChildOp::Remove(pipe); }), EPERM);
    EXPECT_EQ(InChild([&] { return ChildOp::Rename(socketPath, Path("item/socket2")); }), EPERM);

    EXPECT_TRUE(m_guard->Lift(kFolderItem).unreachable.empty());
    EXPECT_TRUE(ImmutablePaths().empty());
}

TEST_F(ImmutableGuardTest, RecordsEveryInodeBeforeChangingItAndForgetsItAfterwards)
{
    Protect(kFolderItem, "item");
    // Every inode of the tree: item, f1, f2, sub, f3, empty, deeper, f4.
    EXPECT_EQ(m_journal.Entries().size(), 8u);
    EXPECT_TRUE(m_journal.HasPath(Path("item/sub/deeper/f4")));
    EXPECT_TRUE(m_journal.HasPath(Path("item")));
    // The journal keeps each inode's flags from before the change, so none of them may carry the
    // immutable bit.
    for (const JournalEntry& entry : m_journal.Entries())
        EXPECT_FALSE(InodeFlags::IsImmutable(entry.flags)) << entry.path;
    // All eight recorded inodes are immutable now, and nothing outside item is.
    EXPECT_EQ(ImmutablePaths().size(), 8u);

    m_guard->Lift(kFolderItem);
    // Lift drops every entry it restored and leaves the guard with no item.
    EXPECT_TRUE(m_journal.Entries().empty());
    EXPECT_TRUE(m_guard->Items().empty());
}

TEST_F(ImmutableGuardTest, FileImmutableBeforehandIsNeitherRecordedNorCleared)
{
    // f3 is made immutable outside the guard. Protect counts it as untouched instead of recording
    // it, so Lift leaves its flag set.
    ASSERT_EQ(SetImmutable(Path("item/sub/f3"), true), 0);
    const ProtectOutcome outcome = m_guard->Protect(kFolderItem, Path("item").string());
    ASSERT_TRUE(outcome.ok) << outcome.reason;
    EXPECT_EQ(outcome.untouched, 1u);
    EXPECT_FALSE(m_journal.HasPath(Path("item/sub/f3")));

    m_guard->Lift(kFolderItem);
    // f3 is the only immutable path left, which shows that Lift restores only the inodes it
    // changed.
    EXPECT_EQ(ImmutablePaths(), std::vector<std::string>{"item/sub/f3"});
}

TEST_F(ImmutableGuardTest, SingleFileItemProtectsOnlyThatFile)
{
    // Only the file f1 is protected. Its folder stays writable, so a sibling can still be appended
    // to and a new file created.
    Protect(kFileItem, "item/f1");
    EXPECT_EQ(InChild([&] { return ChildOp::Append(Path("item/f1")); }), EPERM);
    EXPECT_EQ(InChild([&] { return ChildOp::Append(Path("item/f2")); }), 0);
    EXPECT_EQ(InChild([&] { return ChildOp::Create(Path("item/new")); }), 0);
    m_guard->Lift(kFileItem);
    EXPECT_EQ(InChild([&] { return ChildOp::Append(Path("item/f1")); }), 0);
}

// Two items over shared inodes, lifted in either order.
struct Overlap {
    const char* name;
    const char* first;
    const char* second;
    const char* sharedFile;  // immutable until both are lifted
};

// Reuses the tree and the guard of ImmutableGuardTest. Each parameter row gives two items that
// share at least one inode.
class ImmutableGuardOverlap : public ImmutableGuardTest, public ::testing::WithParamInterface<Overlap> {};

TEST_P(ImmutableGuardOverlap, RestoresSharedInodesOnlyAfterTheLastLift)
{
    const Overlap& overlap = GetParam();
    // first always goes to kFolderItem and second to kFileItem, whatever each path is, so the
    // first Lift removes the first item.
    Protect(kFolderItem, overlap.first);
    Protect(kFileItem, overlap.second);

    m_guard->Lift(kFolderItem);
    // The shared inode still belongs to the second item, so it keeps its flag and refuses an
    // append.
    EXPECT_TRUE(IsImmutable(Path(overlap.sharedFile)));
    EXPECT_EQ(InChild([&] { return ChildOp::Append(Path(overlap.sharedFile)); }), EPERM);

    // Only when the last item goes are the shared inodes restored and their journal entries
    // dropped.
    m_guard->Lift(kFileItem);
    EXPECT_TRUE(ImmutablePaths().empty());
    EXPECT_TRUE(m_journal.Entries().empty());
    EXPECT_EQ(InChild([&] { return ChildOp::Append(Path(overlap.sharedFile)); }), 0);
}

// The rows cover a file inside a folder in both orders, the same folder twice, and a folder nested
// in another. The last argument uses each row's name as the test name.
INSTANTIATE_TEST_SUITE_P(Items, ImmutableGuardOverlap,
                         ::testing::Values(Overlap{"FolderThenFileInside", "item", "item/sub/f3", "item/sub/f3"},
                                           Overlap{"FileInsideThenFolder", "item/sub/f3", "item", "item/sub/f3"},
                                           Overlap{"SameFolderTwice", "item", "item", "item/f1"},
                                           Overlap{"NestedFolders", "item", "item/sub", "item/sub/deeper/f4"}),
                         [](const ::testing::TestParamInfo<Overlap>& row) { return std::string(row.param.name); });

TEST_F(ImmutableGuardTest, LiftingTheInnerItemKeepsTheOuterOne)
{
    Protect(kFolderItem, "item");
    // kFileItem here is the folder item/sub, inside the item that is already protected.
    Protect(kFileItem, "item/sub");
    m_guard->Lift(kFileItem);
    // Lifting the inner item changes nothing: all eight inodes stay immutable and stay recorded,
    // because the outer item still holds them.
    EXPECT_EQ(ImmutablePaths().size(), 8u);
    EXPECT_EQ(m_journal.Entries().size(), 8u);
}

TEST_F(ImmutableGuardTest, FailedJournalLeavesTheTreeAsItWas)
{
    // Enough for a second batch, whose record fails after the first is done.
    for (std::size_t i = 0; i < ImmutableGuard::kBatchSize + 100; ++i)
        WriteBytes(Path("item/many") / ("file" + std::to_string(i)), "x");
    // The second record call fails while the first batch is already applied. Protect must undo
    // that batch, so no path stays immutable, the journal is empty and the guard keeps no item.
    m_journal.FailRecordCall(2);
    const ProtectOutcome outcome = m_guard->Protect(kFolderItem, Path("item").string());
    EXPECT_FALSE(outcome.ok);
    // The failure must show up in the reason handed back to the caller.
    EXPECT_NE(outcome.reason.find("the store is full"), std::string::npos) << outcome.reason;
    EXPECT_TRUE(ImmutablePaths().empty());
    EXPECT_TRUE(m_journal.Entries().empty());
    EXPECT_TRUE(m_guard->Items().empty());
}

TEST_F(ImmutableGuardTest, NewGuardLiftsWhatAnEarlierRunLeftFromItsJournal)
{
    Protect(kFolderItem, "item");
    Protect(kFileItem, "item/f1");
    // The earlier run ends without lifting anything, as after kill -9.
    m_guard.reset();
    // The new guard shares the same MemoryJournal, whose entries outlived the first guard.
    ImmutableGuard restarted(m_journal);
    // auto drops the reference, so Adopt gets a copy of the entries rather than the journal's own
    // list.
    const auto entries = m_journal.Entries();
    restarted.Adopt(entries);
    // Adopt rebuilds both items from the recorded entries, in the order 1 then 2.
    EXPECT_EQ(restarted.Items(), (std::vector<std::int64_t>{kFolderItem, kFileItem}));

    restarted.Lift(kFolderItem);
    // Lifting the folder item leaves f1, which the file item still holds.
    EXPECT_EQ(ImmutablePaths(), std::vector<std::string>{"item/f1"});
    restarted.Lift(kFileItem);
    EXPECT_TRUE(ImmutablePaths().empty());
    EXPECT_TRUE(m_journal.Entries().empty());
}

TEST_F(ImmutableGuardTest, ProtectingAgainAfterARestartSetsWhatWasRecordedButNotSet)
{
    Protect(kFolderItem, "item");
    // As if the run had died between recording f4 and changing it.
    ASSERT_EQ(SetImmutable(Path("item/sub/deeper/f4"), false), 0);
    m_guard.reset();
    ImmutableGuard restarted(m_journal);
    const auto entries = m_journal.Entries();
    restarted.Adopt(entries);

    // Protecting the same item again sets f4's flag without adding a journal entry, because f4 is
    // already recorded.
    const ProtectOutcome outcome = restarted.Protect(kFolderItem, Path("item").string());
    ASSERT_TRUE(outcome.ok) << outcome.reason;
    EXPECT_TRUE(IsImmutable(Path("item/sub/deeper/f4")));
    EXPECT_EQ(m_journal.Entries().size(), entries.size());
    restarted.Lift(kFolderItem);
    EXPECT_TRUE(ImmutablePaths().empty());
}

TEST_F(ImmutableGuardTest, InodeReplacedAtItsPathIsNotTouched)
{
    Protect(kFileItem, "item/f1");
    // Someone with the power to clear the flag replaces the file by another
    // inode (made while the first still exists, so its number differs).
    ASSERT_EQ(SetImmutable(Path("item/f1"), false), 0);
    WriteBytes(Path("item/f1.new"), "other");
    fs::rename(Path("item/f1.new"), Path("item/f1"));
    ASSERT_EQ(SetImmutable(Path("item/f1"), true), 0);

    // Lift finds another inode at the recorded path and leaves it alone: there is one unreachable
    // entry, and the flag stays set.
    const LiftOutcome outcome = m_guard->Lift(kFileItem);
    ASSERT_EQ(outcome.unreachable.size(), 1u);
    EXPECT_TRUE(IsImmutable(Path("item/f1")));
    // Kept in the journal, for the next start to try again.
    EXPECT_EQ(m_journal.Entries().size(), 1u);
}

TEST_F(ImmutableGuardTest, DescriptorsOpenedBeforeProtectionCannotWriteEither)
{
    // The descriptor and the shared writable mapping exist before Protect, to show that the
    // attribute also blocks writes through them.
    const int fd = ::open(Path("item/f1").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    void* mapping = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ASSERT_NE(mapping, MAP_FAILED);
    Protect(kFolderItem, "item");

    // The child inherits both the descriptor and the shared mapping.
    EXPECT_EQ(InChild([&] { return ::pwrite(fd, "x", 1, 0) == 1 ? 0 : errno; }), EPERM);
    // The store into the mapping dirties a page that msync must write back. The test expects 128 +
    // SIGBUS here, not an errno.
    EXPECT_EQ(InChild([&] {
                  static_cast<char*>(mapping)[0] = 'x';
                  return ::msync(mapping, 4096, MS_SYNC) == 0 ? 0 : errno;
              }),
              128 + SIGBUS);
    ::munmap(mapping, 4096);
    ::close(fd);
    // Reading the file back proves that neither child's write reached it: it still holds the seven
    // bytes written in SetUp.
    std::ifstream in(Path("item/f1"));
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "content");
}

TEST_F(ImmutableGuardTest, ItemUnderARenamedFolderIsStillLiftedWhole)
{
    WriteBytes(Path("parent/item/file"), "content");
    WriteBytes(Path("parent/item/sub/file"), "content");
    // The trailing slash must be accepted as naming the same folder.
    Protect(kFolderItem, "parent/item/");
    // The folder above the item is not protected, so it can be renamed.
    ASSERT_EQ(InChild([&] { return ChildOp::Rename(Path("parent"), Path("moved")); }), 0);
    EXPECT_EQ(InChild([&] { return ChildOp::Append(Path("moved/item/sub/file")); }), EPERM);

    // The tree has moved away from the recorded paths, yet Lift must still reach all of it.
    const LiftOutcome outcome = m_guard->Lift(kFolderItem);
    EXPECT_TRUE(outcome.unreachable.empty()) << outcome.unreachable.front().path;
    EXPECT_TRUE(ImmutablePaths().empty());
    EXPECT_TRUE(m_journal.Entries().empty());
}

TEST_F(ImmutableGuardTest, ItemUnderAFolderRenamedBeforeARestartIsLiftedWhole)
{
    WriteBytes(Path("parent/item/file"), "content");
    WriteBytes(Path("parent/item/sub/file"), "content");
    Protect(kFolderItem, "parent/item");
    m_guard.reset();
    ASSERT_EQ(InChild([&] { return ChildOp::Rename(Path("parent"), Path("moved")); }), 0);

    ImmutableGuard restarted(m_journal);
    const auto entries = m_journal.Entries();
    // Roots() holds one entry for the item's top folder. Passing it to Adopt with the entries lets
    // the restarted guard find the moved tree.
    const auto roots = m_journal.Roots();
    ASSERT_EQ(roots.size(), 1u);
    restarted.Adopt(entries, roots);
    const LiftOutcome outcome = restarted.Lift(kFolderItem);
    EXPECT_TRUE(outcome.unreachable.empty()) << outcome.unreachable.front().path;
    EXPECT_TRUE(ImmutablePaths().empty());
    EXPECT_TRUE(m_journal.Entries().empty());
    // The root outlives the lift, to find the same object when the item is
    // protected again, until the item is gone.
    EXPECT_EQ(m_journal.Roots().size(), 1u);
    // Forget drops the item entirely, and only then is its root removed.
    restarted.Forget(kFolderItem);
    EXPECT_TRUE(m_journal.Roots().empty());
}

TEST_F(ImmutableGuardTest, FilesystemWithoutInodeFlagsIsRefused)
{
    // ramfs has no inode flags at all.
    const fs::path mount = Path("ramfs");
    fs::create_directory(mount);
    // Mounting can fail, for instance without the needed privileges, and then the test goes no
    // further.
    if (::mount("ramfs", mount.c_str(), "ramfs", 0, nullptr) != 0)
        OSTREL_SKIP_WITHOUT("cannot mount ramfs");
    WriteBytes(mount / "folder/file", "x");
    const ProtectOutcome outcome = m_guard->Protect(kFolderItem, (mount / "folder").string());
    ::umount2(mount.c_str(), MNT_DETACH);
    EXPECT_FALSE(outcome.ok);
    // A filesystem without flags is refused before anything is recorded, with the same text that
    // InodeFlagsTest checks.
    EXPECT_EQ(outcome.reason, "filesystem cannot carry the immutable attribute");
    EXPECT_TRUE(m_journal.Entries().empty());
}

TEST_F(ImmutableGuardTest, MissingPathIsRefused)
{
    const ProtectOutcome outcome = m_guard->Protect(kFolderItem, Path("absent").string());
    EXPECT_FALSE(outcome.ok);
    // Only a non-empty reason is required; its wording is not fixed.
    EXPECT_FALSE(outcome.reason.empty());
    EXPECT_TRUE(m_guard->Items().empty());
}

// A process creating files in a loop in the folders given, and now and then
// a new folder in one of them that takes files too, until it is killed; it
// says so once it has made a first hundred. A runaway is stopped by an
// alarm. Killed and reaped when it goes.
class Writer {
public:
    // The constructor returns only once the child reports its hundredth step, so Protect starts
    // while the writer is already busy. Started() is false if the pipe, the fork or that report
    // fails.
    explicit Writer(std::vector<fs::path> folders)
    {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0)
            return;
        m_pid = ::fork();
        // Run never returns, so the child never reaches the parent's code below.
        if (m_pid == 0) {
            ::close(ready[0]);
            ::alarm(120);
            Run(std::move(folders), ready[1]);
        }
        ::close(ready[1]);
        char byte = 0;
        m_started = m_pid > 0 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    ~Writer() { Stop(); }

    bool Started() const { return m_started; }
    void Stop()
    {
        // Stop resets m_pid, so a second call or the destructor after an explicit Stop does
        // nothing.
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    [[noreturn]] static void Run(std::vector<fs::path> folders, int ready)
    {
        // given keeps the count of starting folders. New folders are made only inside those, while
        // files go into every folder, including the new ones.
        const std::size_t given = folders.size();
        for (unsigned long i = 0;; ++i) {
            const fs::path folder = folders[i % folders.size()];
            const std::string name = "w" + std::to_string(i);
            // Every 64th step (i = 63, 127, ...) tries a new folder. If mkdir fails, a file is
            // tried instead, and once the folders are immutable both fail and the loop just goes
            // on.
            if (i % 64 == 63 && ::mkdir((folders[i % given] / name).c_str(), 0755) == 0)
                folders.push_back(folders[i % given] / name);
            else
                ::close(::open((folder / name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
            // i reaches 100 on the 101st step, whether or not its creations succeeded.
            if (i == 100)
                (void)::write(ready, "1", 1);
            ::usleep(50);  // leaves the walk most of a core
        }
    }

    pid_t m_pid = -1;
    bool m_started = false;
};

// Files created in a folder while its tree is being protected: every entry
// under the item is immutable afterwards (a folder is frozen before it is
// listed, so nothing lands in it unseen), and lifting clears them all.
TEST_F(ImmutableGuardTest, FilesCreatedDuringTheWalkAreAllProtected)
{
    std::vector<fs::path> folders{Path("item")};
    // Four subfolders plus item itself give five folders to spread the files over.
    for (const char* folder : {"item/a", "item/b", "item/c", "item/b/deep"}) {
        folders.push_back(Path(folder));
        fs::create_directories(folders.back());
    }
    // Each folder gets every fifth of the 20000 files, so the walk is long enough to overlap the
    // writer.
    for (int i = 0; i < 20000; ++i)
        ::close(::open((folders[static_cast<std::size_t>(i) % folders.size()] / ("f" + std::to_string(i))).c_str(),
                       O_WRONLY | O_CREAT | O_CLOEXEC, 0644));

    Writer writer(folders);
    ASSERT_TRUE(writer.Started());
    // Protect runs while the writer keeps adding files and folders, and the writer is stopped
    // before any check.
    const ProtectOutcome outcome = m_guard->Protect(kFolderItem, Path("item").string());
    writer.Stop();
    ASSERT_TRUE(outcome.ok) << outcome.failedPath << ": " << outcome.reason;

    std::size_t entries = 0;
    std::vector<std::string> writable;
    for (const auto& entry : fs::recursive_directory_iterator(Path("item"))) {
        ++entries;
        if (!IsImmutable(entry.path()))
            writable.push_back(entry.path().string());
    }
    // The prefilled files and four folders make only 20004 entries, so this bound holds only if
    // the writer's creations are among them.
    EXPECT_GT(entries, 20000u + 100u);
    EXPECT_TRUE(writable.empty()) << writable.size() << " entries left writable, the first " << writable.front();

    EXPECT_TRUE(m_guard->Lift(kFolderItem).unreachable.empty());
    EXPECT_TRUE(ImmutablePaths().empty());
}

} // namespace
