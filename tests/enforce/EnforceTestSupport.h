#pragma once

#include "daemon/enforce/EnforcementJournal.h"
#include "support/RootSuite.h"
#include "support/ImmutableTree.h"
#include "support/RunProgram.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Skips the current test unless the process runs as root.
#define OSTREL_REQUIRE_ROOT()                                                              \
    do {                                                                                   \
        if (!RunsAsRoot())                                                                 \
            OSTREL_SKIP_WITHOUT("needs root (CAP_LINUX_IMMUTABLE, CAP_SYS_ADMIN) to change inode flags, marks and mounts"); \
    } while (false)

bool RunsAsRoot();

// Runs `operation` in a forked child, a process other than this one (and so
// not exempt from this process's fanotify marks). Returns 0 when it
// succeeded, else the errno it reported; 128 + the signal when a signal
// ended it; -1 when it had to be killed for hanging.
int InChild(const std::function<int()>& operation);

// Operations for InChild, each returning 0 or errno.
namespace ChildOp {
int Append(const std::filesystem::path& file);
int Create(const std::filesystem::path& file);
int Remove(const std::filesystem::path& file);
int Rename(const std::filesystem::path& from, const std::filesystem::path& to);
int MakeFolder(const std::filesystem::path& folder);
int RemoveFolder(const std::filesystem::path& folder);
int Read(const std::filesystem::path& file);
int List(const std::filesystem::path& folder);
int Execute(const std::filesystem::path& program);
} // namespace ChildOp

// True when the immutable attribute is on `path` (not following a link).
bool IsImmutable(const std::filesystem::path& path);

// Sets or clears the immutable attribute of one path; returns 0 or errno.
int SetImmutable(const std::filesystem::path& path, bool immutable);

// An ext4 image of 16 MiB, loop-mounted on a temporary folder, unmounted and
// removed when the object goes.
class LoopImage {
public:
    // Nothing when it could not be made; `why` then tells the missing power.
    static std::unique_ptr<LoopImage> Make(std::string& why, const std::string& options = "");
    ~LoopImage();

    const std::filesystem::path& MountPoint() const { return m_mountPoint; }

private:
    LoopImage() = default;

    TempFolder m_holder;
    std::filesystem::path m_mountPoint;
    bool m_mounted = false;
};

// A temporary folder on a filesystem that carries the immutable attribute:
// the system's temporary folder when it does, else a loop-mounted ext4 image.
// Everything in it is made mutable again and removed when the object goes.
class ImmutableScratch {
public:
    static std::unique_ptr<ImmutableScratch> Make(std::string& why);
    ~ImmutableScratch();

    const std::filesystem::path& Path() const { return m_path; }
    std::filesystem::path operator/(const std::filesystem::path& relative) const { return m_path / relative; }

private:
    ImmutableScratch() = default;

    std::optional<TempFolder> m_folder;
    std::unique_ptr<LoopImage> m_image;
    std::filesystem::path m_path;
};

// A test that works in its own ImmutableScratch, skipped with the reason
// where none can be made. A fixture that derives from it returns from its
// own SetUp when IsSkipped().
class ScratchTest : public ::testing::Test {
protected:
    void SetUp() override;

    std::filesystem::path Path(const char* relative) const { return *m_scratch / relative; }

    std::unique_ptr<ImmutableScratch> m_scratch;
};

// The journal of the daemon, kept in memory. It checks that every inode it
// is asked to record for the first time is not immutable yet (the record
// comes before the change), and it can be told to fail.
class MemoryJournal : public EnforcementJournal {
public:
    void Record(std::span<const JournalEntry> entries) override;
    void Forget(std::span<const JournalEntry> entries) override;
    void RecordRemount(const RemountEntry& entry) override { m_remounts.push_back(entry); }
    void ForgetRemount(std::int64_t item) override { std::erase_if(m_remounts, [&](const RemountEntry& e) { return e.item == item; }); }
    std::vector<RemountEntry> Remounts() const { return m_remounts; }
    void RecordRoot(const RootEntry& entry) override;
    void ForgetRoot(std::int64_t item) override { std::erase_if(m_roots, [&](const RootEntry& r) { return r.item == item; }); }
    std::vector<RootEntry> Roots() const { return m_roots; }
    void SettleDamaged(std::span<const std::int64_t> rows) override { m_settled.insert(m_settled.end(), rows.begin(), rows.end()); }
    std::vector<std::int64_t> Settled() const { return m_settled; }

    std::vector<JournalEntry> Entries() const { return m_entries; }
    std::vector<std::string> Faults() const { return m_faults; }
    bool HasPath(const std::filesystem::path& path) const;

    // Makes the Record call number `call` (counted from 1) throw.
    void FailRecordCall(int call) { m_failingCall = call; }

private:
    std::vector<JournalEntry> m_entries;
    std::vector<RemountEntry> m_remounts;
    std::vector<RootEntry> m_roots;
    std::vector<std::int64_t> m_settled;
    std::vector<std::string> m_faults;
    int m_recordCalls = 0;
    int m_failingCall = 0;
};
