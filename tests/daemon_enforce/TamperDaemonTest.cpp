// The tamper guard in the real ostreld: root clears the immutable flag of a
// write-protected file and another process changes it; the daemon puts the
// flag back and answers the record with IOCTL_GET_TAMPERING. What the owner
// does through the daemon is no tampering.
#include "EnforcedDaemonFixture.h"
#include "HeldChild.h"

#include "protocol/QueryAnswers.h"
#include "protocol/TamperAnswers.h"

#include <functional>
#include <optional>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Fixture that adds tamper-record helpers to the enforced daemon fixture. The tests use m_client,
// m_sandbox and m_password from that base; they are not declared here.
class TamperDaemonTest : public EnforcedDaemonTest {
protected:
    // Asks the daemon for its tampering record with the fixture's password. It gives nullopt when
    // the call was not delivered or the daemon answered with a zero result, which is how the
    // password test below sees a refusal.
    std::optional<TamperingAnswer> Tampering()
    {
        const auto answer = m_client.Call(IOCTL_GET_TAMPERING, TextWithNul(m_password), kMaxQueryAnswerOutput);
        // A zero result comes with no output to decode, so it counts as no answer and never as an
        // empty record.
        if (!answer.delivered || answer.result == 0)
            return std::nullopt;
        return DecodeTampering(answer.output);
    }

    // The first record that matches, polled until the deadline.
    std::optional<TamperEntry> WaitForRecord(const std::function<bool(const TamperEntry&)>& matches)
    {
        // The daemon reads events on its own schedule, so the record is asked for again and again
        // for up to ten seconds. Each round scans every entry and returns the first that matches;
        // nullopt means nothing matched by the deadline.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (const auto answer = Tampering())
                for (const TamperEntry& entry : answer->entries)
                    if (matches(entry))
                        return entry;
            // 50 ms between queries keeps the loop from flooding the daemon's socket while it
            // works.
            std::this_thread::sleep_for(50ms);
        }
        return std::nullopt;
    }

    // Polls the flag every 5 ms. The flag is checked before the deadline, so a path that is
    // already immutable gives true at once even with a zero limit; false comes only once the limit
    // has passed.
    static bool ImmutableWithin(const fs::path& path, std::chrono::milliseconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!CarriesImmutable(path)) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }

    // readlink does not end the text with a nul, so the string is built from the returned length.
    // A failed call (-1) or an empty result gives an empty string.
    static std::string OwnExecutable()
    {
        char self[4096];
        const ssize_t length = ::readlink("/proc/self/exe", self, sizeof(self));
        return length > 0 ? std::string(self, static_cast<std::size_t>(length)) : std::string();
    }
};

// The writer is a child of this test binary, so its record is expected to carry this process's uid
// and executable.
TEST_F(TamperDaemonTest, AWriteAfterTheFlagWasClearedIsUndoneAndRecordedWithTheWriter)
{
    const std::string file = MakeOnDriveC("guarded.txt");
    ASSERT_TRUE(Add(file, WriteFile));
    ASSERT_TRUE(CarriesImmutable(OnDriveC("guarded.txt")));
    // As root, clearing the flag opens the gap the daemon guards; with the flag still set, the
    // append below would fail with EPERM and nothing would be recorded.
    ASSERT_EQ(SetImmutable(OnDriveC("guarded.txt"), false), 0);
    const HeldChild writer([&] { return ChildOp::Append(OnDriveC("guarded.txt")); });
    ASSERT_EQ(writer.Result(), 0);

    // The flag must be back quickly; the record itself may appear later, which is why
    // WaitForRecord polls longer.
    EXPECT_TRUE(ImmutableWithin(OnDriveC("guarded.txt"), 1s)) << "the flag is not back within 1 s";
    const auto record = WaitForRecord([&](const TamperEntry& entry) {
        return entry.pid == static_cast<std::uint32_t>(writer.Pid());
    });
    ASSERT_TRUE(record) << "no record names pid " << writer.Pid();
    EXPECT_EQ(record->kind, TamperKind::Write);
    EXPECT_EQ(record->outcome, TamperOutcome::Restored);
    EXPECT_EQ(record->path, OnDriveC("guarded.txt").string());
    EXPECT_EQ(record->uid, ::getuid());
    EXPECT_EQ(record->executable, OwnExecutable());
    // A fresh child's append is refused again, so the restored flag really protects the file.
    EXPECT_EQ(InChild([&] { return ChildOp::Append(OnDriveC("guarded.txt")); }), EPERM);
}

TEST_F(TamperDaemonTest, ADeleteInAProtectedFolderIsRecordedAsLostAndItsFolderFlagComesBack)
{
    const std::string folder = MakeOnDriveC("tree/");
    MakeOnDriveC("tree/doomed.txt");
    ASSERT_TRUE(Add(folder, WriteFolder));
    // Both the folder and the file lose their flags, since unlinking needs a writable folder and a
    // file that is not immutable.
    ASSERT_EQ(SetImmutable(OnDriveC("tree"), false), 0);
    ASSERT_EQ(SetImmutable(OnDriveC("tree/doomed.txt"), false), 0);
    const HeldChild remover([&] { return ChildOp::Remove(OnDriveC("tree/doomed.txt")); });
    ASSERT_EQ(remover.Result(), 0);

    EXPECT_TRUE(ImmutableWithin(OnDriveC("tree"), 1s)) << "the folder's flag is not back within 1 s";
    const auto record = WaitForRecord([&](const TamperEntry& entry) {
        return entry.pid == static_cast<std::uint32_t>(remover.Pid());
    });
    ASSERT_TRUE(record);
    EXPECT_EQ(record->kind, TamperKind::Delete);
    // A deleted file cannot be put back, so the outcome is Lost, while the folder's flag is still
    // restored.
    EXPECT_EQ(record->outcome, TamperOutcome::Lost);
    EXPECT_EQ(record->path, OnDriveC("tree/doomed.txt").string());
    // The loss does not hold up the owner's pause and removal.
    EXPECT_TRUE(Pause(folder, WriteFolder));
    EXPECT_TRUE(Remove(folder, WriteFolder));
    // After pause and removal nothing under drive C stays immutable, so the lost file left no flag
    // behind.
    EXPECT_TRUE(ImmutablePaths(m_sandbox.DriveC()).empty());
}

TEST_F(TamperDaemonTest, WhatWasRenamedOrCreatedInAProtectedFolderIsLiftedWithItEvenAfterARestart)
{
    const std::string folder = MakeOnDriveC("shelf/");
    MakeOnDriveC("shelf/box/deep/item.txt");
    ASSERT_TRUE(Add(folder, WriteFolder));
    // Only the folder and the moved subfolder are cleared; deep and item.txt keep their flags and
    // move along inside the renamed tree.
    for (const char* relative : {"shelf", "shelf/box"})
        ASSERT_EQ(SetImmutable(OnDriveC(relative), false), 0);
    const HeldChild mover([&] { return ChildOp::Rename(OnDriveC("shelf/box"), OnDriveC("shelf/crate")); });
    ASSERT_EQ(mover.Result(), 0);
    // The match waits for a Rename entry that names its target, so a record of this pid without
    // the new path does not end the wait early.
    const auto renamed = WaitForRecord([&](const TamperEntry& entry) {
        return entry.pid == static_cast<std::uint32_t>(mover.Pid()) && entry.kind == TamperKind::Rename &&
               !entry.target.empty();
    });
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->path, OnDriveC("shelf/box").string());
    EXPECT_EQ(renamed->target, OnDriveC("shelf/crate").string());

    // The rename left the folder flagged again, so it is cleared once more for the mkdir.
    ASSERT_EQ(SetImmutable(OnDriveC("shelf"), false), 0);
    const HeldChild maker([&] { return ChildOp::MakeFolder(OnDriveC("shelf/new")); });
    ASSERT_EQ(maker.Result(), 0);
    const auto created = WaitForRecord([&](const TamperEntry& entry) {
        return entry.pid == static_cast<std::uint32_t>(maker.Pid());
    });
    ASSERT_TRUE(created);
    EXPECT_EQ(created->kind, TamperKind::Create);
    // A folder created inside protection is taken into it, so the outcome is Added and not
    // Restored.
    EXPECT_EQ(created->outcome, TamperOutcome::Added);
    // Every path under the folder is flagged: the renamed tree with its old contents and the new
    // folder as well.
    for (const char* relative : {"shelf", "shelf/crate", "shelf/crate/deep/item.txt", "shelf/new"})
        EXPECT_TRUE(CarriesImmutable(OnDriveC(relative))) << relative;

    // The journal holds the new paths: a later run lifts them all.
    m_client.Close();
    // Kill ends the daemon while the folder is still protected; the new run knows about crate and
    // new only from what it stored.
    m_sandbox.Kill();
    ASSERT_NO_THROW(m_sandbox.Start());
    ASSERT_TRUE(m_client.Connect(m_sandbox.SocketPath()));
    // If the restarted daemon missed any new path, the pause would leave its flag and the empty
    // check would fail.
    ASSERT_TRUE(Pause(folder, WriteFolder));
    EXPECT_TRUE(ImmutablePaths(m_sandbox.DriveC()).empty());
    ASSERT_TRUE(Remove(folder, WriteFolder));
}

TEST_F(TamperDaemonTest, WhatTheOwnerDoesThroughTheDaemonIsNoTampering)
{
    const std::string folder = MakeOnDriveC("owned/");
    MakeOnDriveC("owned/a.txt");
    const std::string file = MakeOnDriveC("owned/b.txt");
    ASSERT_TRUE(Add(folder, WriteFolder));
    ASSERT_TRUE(Add(file, WriteFile));
    // Pausing through the daemon lifts the flags, so the changes the children make next are the
    // owner's own.
    ASSERT_TRUE(Pause(folder, WriteFolder));
    ASSERT_TRUE(Pause(file, WriteFile));
    EXPECT_EQ(InChild([&] { return ChildOp::Append(OnDriveC("owned/a.txt")); }), 0);
    EXPECT_EQ(InChild([&] { return ChildOp::Create(OnDriveC("owned/new.txt")); }), 0);
    // The file is renamed back so that Resume and Remove below find it at the path it was added
    // with.
    EXPECT_EQ(InChild([&] { return ChildOp::Rename(OnDriveC("owned/b.txt"), OnDriveC("owned/b2.txt")); }), 0);
    EXPECT_EQ(InChild([&] { return ChildOp::Rename(OnDriveC("owned/b2.txt"), OnDriveC("owned/b.txt")); }), 0);
    ASSERT_TRUE(Resume(folder, WriteFolder));
    ASSERT_TRUE(Resume(file, WriteFile));
    // Pausing and resuming everything also turns flags off and on; the daemon must not log these
    // as tampering.
    ASSERT_TRUE(Send(IOCTL_PAUSE_ALL, m_password));
    ASSERT_TRUE(Send(IOCTL_RESUME_ALL, m_password));
    ASSERT_TRUE(Remove(file, WriteFile));
    // new.txt was created while the folder was paused; resuming flags it too.
    EXPECT_TRUE(CarriesImmutable(OnDriveC("owned/new.txt")));

    // Without the wait, the empty record could only mean the events had not been read yet.
    std::this_thread::sleep_for(500ms);  // time for any event to be read
    const auto answer = Tampering();
    ASSERT_TRUE(answer);
    // Besides an empty list, the count since start is zero, so nothing was recorded and then
    // dropped.
    EXPECT_EQ(answer->sinceStart, 0u);
    EXPECT_TRUE(answer->entries.empty());
}

TEST_F(TamperDaemonTest, TheRecordIsAnsweredOnlyToTheRightPassword)
{
    const auto refused = m_client.Call(IOCTL_GET_TAMPERING, TextWithNul("wrong"), kMaxQueryAnswerOutput);
    ASSERT_TRUE(refused.delivered);
    // A wrong password is delivered but answered with zero and no output, which Tampering() would
    // turn into nullopt; the right one still gets an answer.
    EXPECT_EQ(refused.result, 0u);
    EXPECT_TRUE(refused.output.empty());
    EXPECT_TRUE(Tampering().has_value());
}

} // namespace
