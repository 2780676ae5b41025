/*
 * Lists a folder's entries and reads path statuses with POSIX calls, turning each result into the
 * protocol's FolderEntry or PathStatus. ListFolder opens the folder and hands the descriptor to
 * ListOpenFolder, which owns it from then on: fdopendir wraps it, and the DIR closer closes it
 * when the listing ends. Each entry is looked up relative to the open folder without following
 * links, so a link reports itself rather than its target.
 */
#include "platform/FolderEntries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

bool IsDotOrDotDot(const char* name)
{
    // name[2] is read only when name[1] is '.', so a one-character name is never read past its
    // terminator.
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

FolderEntry EntryFromStatus(const char* name, const struct stat& status)
{
    const bool isFolder = S_ISDIR(status.st_mode);
    // Folders always report size 0, and the last-write time keeps whole seconds only, dropping the
    // nanoseconds of st_mtim.
    return FolderEntry{name, isFolder, isFolder ? 0 : static_cast<std::uint64_t>(status.st_size),
                       static_cast<std::int64_t>(status.st_mtim.tv_sec)};
}

// An entry whose status cannot be read (a folder that may be listed but not
// searched): its kind from the listing alone, no size, no time.
FolderEntry EntryWithoutStatus(const dirent& entry)
{
    return FolderEntry{entry.d_name, entry.d_type == DT_DIR, 0, kUnknownTime};
}

} // namespace

FolderListing ListFolder(const std::filesystem::path& hostFolder)
{
    const int fd = ::open(hostFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return FolderListing{errno, {}};
    return ListOpenFolder(fd);
}

FolderListing ListOpenFolder(int fd)
{
    FolderListing listing;
    std::unique_ptr<DIR, DirCloser> dir(::fdopendir(fd));
    if (!dir) {
        // fdopendir did not take the descriptor on failure, so it is closed here to keep the
        // promise that ListOpenFolder takes it over.
        listing.error = errno;
        ::close(fd);
        return listing;
    }
    const int dirFd = ::dirfd(dir.get());
    for (;;) {
        // readdir returns null both at the end and on error, and only a nonzero errno tells them
        // apart. Clearing errno first keeps error at 0 for a complete listing.
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) {
            listing.error = errno;
            break;
        }
        if (IsDotOrDotDot(entry->d_name))
            continue;
        struct stat status {};
        if (::fstatat(dirFd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0)
            listing.entries.push_back(EntryFromStatus(entry->d_name, status));
        else if (errno != ENOENT) // gone since the listing: not an entry any more
            listing.entries.push_back(EntryWithoutStatus(*entry));
    }
    return listing;
}

bool IsMissingError(int error)
{
    return error == ENOENT || error == ENOTDIR;
}

bool PathStatus::Missing() const
{
    return IsMissingError(error);
}

namespace {

PathStatus StatusAt(const std::filesystem::path& hostPath, int flags)
{
    struct stat status {};
    if (::fstatat(AT_FDCWD, hostPath.c_str(), &status, flags) != 0)
        return PathStatus{errno, false, 0, kUnknownTime};
    const bool isFolder = S_ISDIR(status.st_mode);
    return PathStatus{0, isFolder, isFolder ? 0 : static_cast<std::uint64_t>(status.st_size),
                      static_cast<std::int64_t>(status.st_mtim.tv_sec)};
}

} // namespace

PathStatus StatusOf(const std::filesystem::path& hostPath)
{
    return StatusAt(hostPath, AT_SYMLINK_NOFOLLOW);
}

PathStatus StatusOfTarget(const std::filesystem::path& hostPath)
{
    return StatusAt(hostPath, 0);
}
