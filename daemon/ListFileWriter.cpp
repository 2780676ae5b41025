/*
 * Writes each list file, and the size file, under a temporary name.new. Each file gets its mode
 * set, is synced and is then renamed over its target. WriteAll and WriteChanged differ only in
 * which lists they rewrite, and both end with the size file, written between two folder syncs. Any
 * failing system call throws through ThrowErrno.
 */
#include "daemon/ListFileWriter.h"

#include "platform/SystemError.h"
#include "platform/UniqueFd.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t kListFileMode = 0644;

void WriteWhole(int fd, const std::string& bytes, const std::string& name)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        // write may take fewer bytes than asked, so the loop resumes at done; a call interrupted
        // by a signal is retried.
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            ThrowErrno("cannot write " + name);
        done += static_cast<std::size_t>(written);
    }
}

} // namespace

ListFileWriter::ListFileWriter(std::filesystem::path folder) : m_folder(std::move(folder)) {}

void ListFileWriter::WriteAll(const ListContents& contents)
{
    for (std::size_t i = 0; i < contents.size(); ++i)
        WriteList(contents, CategoryAt(i));
    WriteSizeFile(contents);
}

void ListFileWriter::WriteChanged(const ListContents& contents, const std::set<ItemCategory>& changed)
{
    for (const ItemCategory category : changed)
        WriteList(contents, category);
    WriteSizeFile(contents);
}

void ListFileWriter::WriteList(const ListContents& contents, ItemCategory category)
{
    ReplaceFile(ListFileName(category), EncodeListFile(category, contents[CategoryIndex(category)]));
}

// The lists it counts are on disk before the size file is replaced.
void ListFileWriter::WriteSizeFile(const ListContents& contents)
{
    // The first sync puts the lists' renames on disk before the size file appears; the second
    // makes the size file's own rename durable.
    SyncFolder();
    ReplaceFile(std::string(kSizeFileName), EncodeSizeFile(contents));
    SyncFolder();
}

void ListFileWriter::ReplaceFile(const std::string& name, const std::string& bytes)
{
    const std::filesystem::path target = m_folder / name;
    const std::filesystem::path temporary = m_folder / (name + ".new");
    {
        // O_TRUNC clears what an earlier failed attempt left under the same temporary name;
        // O_NOFOLLOW refuses a symbolic link at that name.
        UniqueFd file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                                   kListFileMode));
        if (file.Get() < 0)
            ThrowErrno("cannot create " + temporary.string());
        // The mode given to open is narrowed by the umask; desktop users must
        // be able to read the lists.
        if (::fchmod(file.Get(), kListFileMode) != 0)
            ThrowErrno("cannot set the mode of " + temporary.string());
        WriteWhole(file.Get(), bytes, temporary.string());
        if (::fsync(file.Get()) != 0)
            ThrowErrno("cannot sync " + temporary.string());
    }
    // The file was synced and closed at the end of the block above, so the rename swaps in
    // complete contents in one step.
    if (::rename(temporary.c_str(), target.c_str()) != 0)
        ThrowErrno("cannot rename " + temporary.string());
}

void ListFileWriter::SyncFolder()
{
    UniqueFd folder(::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() < 0 || ::fsync(folder.Get()) != 0)
        ThrowErrno("cannot sync " + m_folder.string());
}
