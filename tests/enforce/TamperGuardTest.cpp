/*
 * Tests TamperGuard together with ImmutableGuard, in a temporary folder and on a loop-mounted
 * image. ImmutableGuard sets and journals the flags, while TamperGuard watches the protected
 * objects and reports each TamperEvent through a callback into Findings, which the tests wait on.
 * Tests clear flags themselves, make changes from held child processes, and check that the flag
 * comes back and the event names the right kind, pid, path and outcome. They also check that the
 * periodic sweep catches a flag cleared with no change. Pauses, re-protections and renaming a
 * folder above an item must report nothing.
 */
#include "EnforceTestSupport.h"
#include "HeldChild.h"
#include "support/RootSuite.h"

#include "daemon/enforce/ImmutableGuard.h"
#include "daemon/enforce/TamperGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::int64_t kFolderItem = 1;
constexpr std::int64_t kFileItem = 2;

// What the guard reported, for the test to wait on.
class Findings {
public:
    // Called from the guard's callback, possibly on another thread, hence the mutex; notify_all
    // wakes any WaitFor so it can check the new event.
    void Add(const TamperEvent& event)
    {
        std::lock_guard lock(m_mutex);
        m_events.push_back(event);
        m_changed.notify_all();
    }

    // The first finding that matches, once reported (a deadline, not a speed check).
    std::optional<TamperEvent> WaitFor(const std::function<bool(const TamperEvent&)>& matches,
                                       std::chrono::milliseconds limit = 10s)
    {
        // The predicate is checked under the lock after each wake-up and once more at the
        // deadline; a copy is returned, since the vector may grow once the lock is released.
        std::unique_lock lock(m_mutex);
        const auto found = [&] { return std::find_if(m_events.begin(), m_events.end(), matches); };
        if (!m_changed.wait_for(lock, limit, [&] { return found() != m_events.end(); }))
            return std::nullopt;
        return *found();
    }

    std::vector<TamperEvent> All()
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<TamperEvent> m_events;
};

// Waits until `condition` holds, or the deadline passes.
bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s)
{
    // Polls every 5 ms; false only when a failed check comes after the deadline.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

InodeKey KeyOf(const fs::path& path)
{
    // lstat, so the key of a link itself is taken, never that of its target.
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return InodeKey{status.st_dev, status.st_ino};
}

// item/{a.txt, b.txt, sub/c.txt} and a lone file, protected and guarded,
// in the system's temporary folder or on a loop-mounted ext4 image.
class TamperGuardTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        std::string why;
        // True runs the suite on a loop-mounted ext4 image, false in an ImmutableScratch folder;
        // either one missing skips the test.
        if (GetParam()) {
            m_image = LoopImage::Make(why);
            if (!m_image)
                OSTREL_SKIP_WITHOUT(why);
            m_root = m_image->MountPoint();
        } else {
            m_scratch = ImmutableScratch::Make(why);
            if (!m_scratch)
                OSTREL_SKIP_WITHOUT(why);
            m_root = m_scratch->Path();
        }
        for (const char* file : {"item/a.txt", "item/b.txt", "item/sub/c.txt", "lone.txt"})
            WriteBytes(m_root / file, "content");
        // ImmutableGuard comes first: the TamperGuard started next holds a reference to it.
        m_immutable = std::make_unique<ImmutableGuard>(m_journal);
        StartGuard(TamperSettings{});
    }

    void TearDown() override
    {
        // The guard goes first, since it refers to m_immutable and may still call into m_findings;
        // then any flags left behind are cleared from the tree.
        m_guard.reset();
        m_immutable.reset();
        if (!m_root.empty())
            ClearImmutableTree(m_root);
    }

    void StartGuard(TamperSettings settings)
    {
        m_guard.reset();
        // A construction failure arrives as std::system_error and is reported as a test failure
        // with its message.
        try {
            m_guard = std::make_unique<TamperGuard>(
                *m_immutable, [this](const TamperEvent& event) { m_findings.Add(event); }, settings);
        } catch (const std::system_error& error) {
            m_guard.reset();
            FAIL() << error.what();
        }
    }

    void Protect(std::int64_t item, const fs::path& path)
    {
        // Flags are set first, then the item is handed to the guard; Guard returns a message only
        // when it could not guard the item.
        const ProtectOutcome outcome = m_immutable->Protect(item, path.string());
        ASSERT_TRUE(outcome.ok) << outcome.failedPath << ": " << outcome.reason;
        const auto unguarded = m_guard->Guard(item, path.string());
        ASSERT_FALSE(unguarded) << *unguarded;
    }

    void Lift(std::int64_t item)
    {
        // The guard releases the item before its flags are lifted, so the removal of those flags
        // is not reported as tampering.
        m_guard->Release(item);
        m_immutable->Lift(item);
    }

    // True while the journal still holds an entry for path, that is, a flag to remove when the
    // item is lifted.
    bool Journaled(const fs::path& path) const
    {
        const auto entries = m_journal.Entries();
        return std::any_of(entries.begin(), entries.end(),
                           [&](const JournalEntry& entry) { return entry.path == path.string(); });
    }

    fs::path m_root;
    std::unique_ptr<LoopImage> m_image;
    std::unique_ptr<ImmutableScratch> m_scratch;
    MemoryJournal m_journal;
    Findings m_findings;
    std::unique_ptr<ImmutableGuard> m_immutable;
    std::unique_ptr<TamperGuard> m_guard;
};

TEST_P(TamperGuardTest, AnAppendAfterTheFlagWasClearedPutsItBackAndNamesTheWriter)
{
    const fs::path file = m_root / "lone.txt";
    ASSERT_NO_FATAL_FAILURE(Protect(kFileItem, file));
    // The flag is cleared by this process, then a child appends; the guard must set the flag again
    // and put the write down to the child's pid.
    ASSERT_EQ(SetImmutable(file, false), 0);
    const HeldChild writer([&] { return ChildOp::Append(file); });
    ASSERT_EQ(writer.Result(), 0);

    EXPECT_TRUE(Eventually([&] { return IsImmutable(file); }, 1s)) << "the flag is not back within 1 s";
    const auto finding = m_findings.WaitFor([](const TamperEvent& event) { return event.kind == TamperKind::Write; });
    ASSERT_TRUE(finding);
    EXPECT_EQ(finding->pid, writer.Pid());
    EXPECT_EQ(finding->key, KeyOf(file));
    EXPECT_EQ(finding->path, file.string());
    EXPECT_EQ(finding->outcome, TamperOutcome::Restored);
    // Any duplicate report has time to arrive before counting: one append must give one event.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(m_findings.All().size(), 1u) << "one write, one record";
}

// Entry changes inside a protected folder, each by another process after
// the flags it needs were cleared.
struct EntryChange {
    const char* name;
    std::vector<const char*> cleared;  // below item/
    std::function<int(const fs::path& item)> change;
    TamperKind kind;
    TamperOutcome outcome;
    const char* path;    // the finding's path below item/
    const char* target;  // for a rename
    const char* immutableAfter;  // below item/, immutable again
};

// Each change clears only what it needs: delete and rename clear the folder ("") and the file,
// while create clears only sub. Delete is Lost, with nothing to flag again; rename flags the new
// name (Restored); create flags and journals the new file (Added).
std::vector<EntryChange> EntryChanges()
{
    return {
        {"delete", {"", "a.txt"}, [](const fs::path& item) { return ChildOp::Remove(item / "a.txt"); },
         TamperKind::Delete, TamperOutcome::Lost, "a.txt", "", ""},
        {"rename", {"", "b.txt"},
         [](const fs::path& item) { return ChildOp::Rename(item / "b.txt", item / "renamed.txt"); },
         TamperKind::Rename, TamperOutcome::Restored, "b.txt", "renamed.txt", "renamed.txt"},
        {"create", {"sub"}, [](const fs::path& item) { return ChildOp::Create(item / "sub/new.txt"); },
         TamperKind::Create, TamperOutcome::Added, "sub/new.txt", "", "sub/new.txt"},
    };
}

TEST_P(TamperGuardTest, EntryChangesInAProtectedFolderPutItsFlagBackAndAreRecorded)
{
    const fs::path item = m_root / "item";
    ASSERT_NO_FATAL_FAILURE(Protect(kFolderItem, item));
    // The changes run in turn on one item, so each later one sees the results of the earlier ones.
    for (const EntryChange& change : EntryChanges()) {
        SCOPED_TRACE(change.name);
        for (const char* relative : change.cleared)
            ASSERT_EQ(SetImmutable(item / relative, false), 0);
        const HeldChild tamperer([&] { return change.change(item); });
        ASSERT_EQ(tamperer.Result(), 0);

        // The folder whose entry changed; its own flag must come back.
        const fs::path folder = (item / change.path).parent_path();
        EXPECT_TRUE(Eventually([&] { return IsImmutable(folder); }, 1s)) << "the folder's flag is not back within 1 s";
        // Matched by the tamperer's pid, so a finding left from an earlier change in the loop is
        // never taken.
        const auto finding =
            m_findings.WaitFor([&](const TamperEvent& event) { return event.pid == tamperer.Pid(); });
        ASSERT_TRUE(finding);
        EXPECT_EQ(finding->kind, change.kind);
        EXPECT_EQ(finding->outcome, change.outcome);
        EXPECT_EQ(finding->path, (item / change.path).string());
        // Only the rename has a target; the other changes expect an empty one.
        EXPECT_EQ(finding->target, *change.target ? (item / change.target).string() : "");
        if (*change.immutableAfter) {
            EXPECT_TRUE(Eventually([&] { return IsImmutable(item / change.immutableAfter); }, 1s));
            // Flags the guard sets must be journaled, so that lifting the item clears them.
            EXPECT_TRUE(Journaled(item / change.immutableAfter)) << "lifted with the item later";
        }
    }
    EXPECT_FALSE(Journaled(item / "a.txt")) << "the deleted file is owed nothing";

    // Everything the guard set or took over is lifted with the item.
    Lift(kFolderItem);
    // After Lift no flag remains anywhere below item, including renamed.txt and sub/new.txt, and
    // the journal holds neither entries nor faults.
    for (const auto& entry : fs::recursive_directory_iterator(item))
        EXPECT_FALSE(IsImmutable(entry.path())) << entry.path();
    EXPECT_FALSE(IsImmutable(item));
    EXPECT_TRUE(m_journal.Entries().empty());
    EXPECT_TRUE(m_journal.Faults().empty()) << m_journal.Faults().front();
}

TEST_P(TamperGuardTest, TheSweepFindsAFlagClearedAndLeftAlone)
{
    constexpr auto kPeriod = 500ms;
    // A short sweep period, so the sweep runs several times within the wait below.
    StartGuard(TamperSettings{kPeriod, 0.01});
    const fs::path item = m_root / "item";
    ASSERT_NO_FATAL_FAILURE(Protect(kFolderItem, item));
    // Cleared by this process, with no change after it: no event tells.
    ASSERT_EQ(SetImmutable(item / "sub/c.txt", false), 0);

    const auto finding = m_findings.WaitFor(
        [](const TamperEvent& event) { return event.kind == TamperKind::Cleared; }, 4 * kPeriod + 2s);
    ASSERT_TRUE(finding) << "not found within the sweep's period";
    EXPECT_EQ(finding->path, (item / "sub/c.txt").string());
    // A flag found cleared by the sweep has no process to name, so the pid is 0.
    EXPECT_EQ(finding->pid, 0);
    EXPECT_EQ(finding->outcome, TamperOutcome::Restored);
    EXPECT_TRUE(IsImmutable(item / "sub/c.txt"));
    EXPECT_GE(m_guard->Sweeps().checked, 1u);
}

TEST_P(TamperGuardTest, ThePausesAndProtectionsOfTheDaemonRecordNothing)
{
    StartGuard(TamperSettings{200ms, 0.01});
    const fs::path item = m_root / "item";
    ASSERT_NO_FATAL_FAILURE(Protect(kFolderItem, item));
    // The file item lies inside the folder item, so its file is held twice.
    ASSERT_NO_FATAL_FAILURE(Protect(kFileItem, item / "sub/c.txt"));  // nested in the folder

    // A pause: changes while it lasts are the owner's.
    Lift(kFolderItem);
    // With the folder item lifted, everything but c.txt is the owner's to change; c.txt stays
    // immutable until its own item is lifted.
    ASSERT_TRUE(IsImmutable(item / "sub/c.txt")) << "still held by the other item";
    EXPECT_EQ(InChild([&] { return ChildOp::Append(item / "a.txt"); }), 0);
    EXPECT_EQ(InChild([&] { return ChildOp::Create(item / "paused.txt"); }), 0);
    EXPECT_EQ(InChild([&] { return ChildOp::Rename(item / "b.txt", item / "b2.txt"); }), 0);
    Lift(kFileItem);
    EXPECT_EQ(InChild([&] { return ChildOp::Append(item / "sub/c.txt"); }), 0);
    // And the resume, twice over.
    ASSERT_NO_FATAL_FAILURE(Protect(kFolderItem, item));
    ASSERT_NO_FATAL_FAILURE(Protect(kFileItem, item / "sub/c.txt"));

    // Two full sweeps after re-protecting, so any sweep that could mistake the paused changes for
    // tampering has run.
    const auto passes = m_guard->Sweeps().passes;
    ASSERT_TRUE(Eventually([&] { return m_guard->Sweeps().passes >= passes + 2; }));
    EXPECT_TRUE(m_findings.All().empty()) << TamperKindName(m_findings.All().front().kind) << " "
                                          << m_findings.All().front().path;
}

TEST_P(TamperGuardTest, AFolderAboveTheItemRenamedIsNoTampering)
{
    StartGuard(TamperSettings{200ms, 0.01});
    WriteBytes(m_root / "outer/inner/deep/x.txt", "content");
    ASSERT_NO_FATAL_FAILURE(Protect(kFolderItem, m_root / "outer/inner"));
    // Only a folder above the item moves; the item's own objects keep their flags.
    EXPECT_EQ(InChild([&] { return ChildOp::Rename(m_root / "outer", m_root / "moved"); }), 0);

    const auto passes = m_guard->Sweeps().passes;
    // Three sweeps after the move, so a sweep that compares paths would have reported by now.
    ASSERT_TRUE(Eventually([&] { return m_guard->Sweeps().passes >= passes + 3; }));
    EXPECT_TRUE(m_findings.All().empty()) << TamperKindName(m_findings.All().front().kind) << " "
                                          << m_findings.All().front().path;
    // The moved file is still guarded by its key, so the guard follows objects, not paths.
    EXPECT_TRUE(m_guard->Guards(KeyOf(m_root / "moved/inner/deep/x.txt")));
    Lift(kFolderItem);
    // Lifting finds the objects at their new paths.
    EXPECT_FALSE(IsImmutable(m_root / "moved/inner/deep/x.txt"));
    EXPECT_FALSE(IsImmutable(m_root / "moved/inner"));
}

INSTANTIATE_TEST_SUITE_P(OnDisk, TamperGuardTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return param.param ? "LoopImage" : "TempFolder";
                         });

} // namespace
