/*
 * Test helpers for the enforcement daemon. They cover forked children that try one file operation
 * and report its errno, reading and setting the immutable inode attribute, scratch folders on a
 * filesystem that carries that attribute, and an in-memory journal. ImmutableScratch first probes
 * the temporary folder by setting the attribute on a file. Only if that fails does it fall back to
 * a LoopImage, an ext4 file mounted through a loop device. MemoryJournal keeps plain vectors and
 * logs faults instead of failing, so a test inspects them afterwards.
 */
#include "EnforceTestSupport.h"
#include "support/RootSuite.h"

#include "daemon/enforce/InodeFlags.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

bool RunsAsRoot()
{
    return ::geteuid() == 0;
}

// Polls every 2 ms, so a hung child is killed soon after 30 seconds. The child's exit code is the
// operation's result cut to its low 8 bits by _exit, which errno values fit. Fork failure and the
// timeout both give -1.
int InChild(const std::function<int()>& operation)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    // _exit rather than exit, so the child runs none of the parent's atexit handlers and flushes
    // none of its copied stdio buffers.
    if (child == 0)
        ::_exit(operation());
    // A child stuck on an unanswered permission event is killed rather than
    // left to block the run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace ChildOp {
namespace {

// Turns a system call's -1 convention into 0 or the errno, read right after the call.
int Result(int value)
{
    return value < 0 ? errno : 0;
}

int OpenAndClose(const std::filesystem::path& path, int flags)
{
    // The mode matters only when O_CREAT is among the flags.
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

} // namespace

int Append(const std::filesystem::path& file)
{
    // A refusal can come at open or at the one-byte write; either errno is returned.
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int result = Result(static_cast<int>(::write(fd, "x", 1)));
    ::close(fd);
    return result;
}

int Create(const std::filesystem::path& file)
{
    return OpenAndClose(file, O_WRONLY | O_CREAT | O_EXCL);
}

int Remove(const std::filesystem::path& file)
{
    return Result(::unlink(file.c_str()));
}

int Rename(const std::filesystem::path& from, const std::filesystem::path& to)
{
    return Result(::rename(from.c_str(), to.c_str()));
}

int MakeFolder(const std::filesystem::path& folder)
{
    return Result(::mkdir(folder.c_str(), 0755));
}

int RemoveFolder(const std::filesystem::path& folder)
{
    return Result(::rmdir(folder.c_str()));
}

int Read(const std::filesystem::path& file)
{
    return OpenAndClose(file, O_RDONLY);
}

int List(const std::filesystem::path& folder)
{
    return OpenAndClose(folder, O_RDONLY | O_DIRECTORY);
}

// execv returns only on failure. On success the child becomes the program, and that program's exit
// code reaches InChild instead.
int Execute(const std::filesystem::path& program)
{
    char* const arguments[] = {const_cast<char*>(program.c_str()), nullptr};
    ::execv(program.c_str(), arguments);
    return errno;
}

} // namespace ChildOp

// False both when the attribute is off and when the path cannot be opened or its flags read.
bool IsImmutable(const std::filesystem::path& path)
{
    const OpenedInode inode = InodeFlags::Open(AT_FDCWD, path.c_str());
    unsigned int flags = 0;
    return inode.fd.Valid() && InodeFlags::Read(inode.fd.Get(), flags) == 0 && InodeFlags::IsImmutable(flags);
}

// Only the immutable bit changes; the other flags are written back as they were read. An error
// from open, read or write is returned in that order.
int SetImmutable(const std::filesystem::path& path, bool immutable)
{
    const OpenedInode inode = InodeFlags::Open(AT_FDCWD, path.c_str());
    if (!inode.fd.Valid())
        return inode.error;
    unsigned int flags = 0;
    if (const int error = InodeFlags::Read(inode.fd.Get(), flags); error != 0)
        return error;
    return InodeFlags::Write(inode.fd.Get(), immutable ? InodeFlags::WithImmutable(flags) : InodeFlags::WithoutImmutable(flags));
}

// The 16M file is formatted and then loop-mounted under the holder folder. Extra options follow
// "loop", so "ro" gives "-o loop,ro". m_mounted is set only after a successful mount, so the
// destructor of a half-made image unmounts nothing.
std::unique_ptr<LoopImage> LoopImage::Make(std::string& why, const std::string& options)
{
    if (!RunsAsRoot()) {
        why = "needs root to mount a loop device";
        return nullptr;
    }
    std::unique_ptr<LoopImage> image(new LoopImage);
    const auto file = image->m_holder / "image.ext4";
    image->m_mountPoint = image->m_holder / "mount";
    std::filesystem::create_directory(image->m_mountPoint);
    if (RunQuietly({"truncate", "-s", "16M", file.string()}) != 0 ||
        RunQuietly({"mkfs.ext4", "-q", "-F", file.string()}) != 0) {
        why = "cannot make an ext4 image: mkfs.ext4 (e2fsprogs) is missing or failed";
        return nullptr;
    }
    const std::string mountOptions = options.empty() ? "loop" : "loop," + options;
    if (RunQuietly({"mount", "-o", mountOptions, file.string(), image->m_mountPoint.string()}) != 0) {
        why = "loop devices are unavailable: mount -o loop failed";
        return nullptr;
    }
    image->m_mounted = true;
    return image;
}

// Attributes are cleared while the filesystem is still mounted. If a normal unmount fails,
// MNT_DETACH detaches the mount lazily instead.
LoopImage::~LoopImage()
{
    if (!m_mounted)
        return;
    ClearImmutableTree(m_mountPoint);
    if (::umount2(m_mountPoint.c_str(), 0) != 0)
        ::umount2(m_mountPoint.c_str(), MNT_DETACH);
}

// Only the result of setting the attribute on the probe decides the outcome; the clear and the
// removal always run. On fallback the temporary folder stays allocated but unused, and `why` comes
// from LoopImage::Make.
std::unique_ptr<ImmutableScratch> ImmutableScratch::Make(std::string& why)
{
    if (!RunsAsRoot()) {
        why = "needs root (CAP_LINUX_IMMUTABLE) to change inode flags";
        return nullptr;
    }
    std::unique_ptr<ImmutableScratch> scratch(new ImmutableScratch);
    scratch->m_folder.emplace();
    const auto probe = *scratch->m_folder / "probe";
    WriteBytes(probe, "probe");
    const int error = SetImmutable(probe, true);
    SetImmutable(probe, false);
    std::filesystem::remove(probe);
    if (error == 0) {
        scratch->m_path = scratch->m_folder->Path();
        return scratch;
    }
    // The temporary folder cannot carry the attribute: use an ext4 image.
    scratch->m_image = LoopImage::Make(why);
    if (!scratch->m_image)
        return nullptr;
    scratch->m_path = scratch->m_image->MountPoint() / "scratch";
    std::filesystem::create_directory(scratch->m_path);
    return scratch;
}

// The tree is cleared first. On an image, the scratch folder is removed explicitly, errors
// ignored, before the image member unmounts; otherwise the temporary folder member removes it.
ImmutableScratch::~ImmutableScratch()
{
    ClearImmutableTree(m_path);
    std::error_code ignored;
    if (m_image)
        std::filesystem::remove_all(m_path, ignored);
}

// A failed Make leaves m_scratch null, so Path must not be called in a skipped test.
void ScratchTest::SetUp()
{
    std::string why;
    m_scratch = ImmutableScratch::Make(why);
    if (!m_scratch)
        OSTREL_SKIP_WITHOUT(why);
}

// The counter counts every call, including the failing one, and the default of 0 never matches.
// FailRecordCall(2) therefore makes exactly the second call throw, before any of its entries are
// stored. A key seen for the first time must still be mutable; otherwise the change came before
// the record. A repeated key is stored again, not merged.
void MemoryJournal::Record(std::span<const JournalEntry> entries)
{
    if (++m_recordCalls == m_failingCall)
        throw std::runtime_error("the store is full");
    for (const JournalEntry& entry : entries) {
        const bool known = std::any_of(m_entries.begin(), m_entries.end(),
                                       [&](const JournalEntry& kept) { return kept.key == entry.key; });
        if (!known && IsImmutable(entry.path))
            m_faults.push_back("recorded after the change: " + entry.path);
        m_entries.push_back(entry);
    }
}

// Removes one stored match per entry, matched on both item and key, so two items that share an
// inode keep separate records.
void MemoryJournal::Forget(std::span<const JournalEntry> entries)
{
    for (const JournalEntry& entry : entries) {
        const auto found = std::find_if(m_entries.begin(), m_entries.end(), [&](const JournalEntry& kept) {
            return kept.item == entry.item && kept.key == entry.key;
        });
        if (found == m_entries.end())
            m_faults.push_back("forgot an entry never recorded: " + entry.path);
        else
            m_entries.erase(found);
    }
}

// Replaces any earlier root of the same item, so each item keeps at most one root.
void MemoryJournal::RecordRoot(const RootEntry& entry)
{
    ForgetRoot(entry.item);
    m_roots.push_back(entry);
}

// Compares the path as a string, with no normalisation, so the spelling must match exactly.
bool MemoryJournal::HasPath(const std::filesystem::path& path) const
{
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [&](const JournalEntry& entry) { return entry.path == path.string(); });
}
