/*
 * Opens a path so that no link on the way is followed, by openat2 where the kernel has it and by a
 * walk from the root otherwise, and reads back the path the kernel keeps for a descriptor.
 */
#include "daemon/enforce/NoSymlinkOpen.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

int OpenAt2(const std::string& path, int flags)
{
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags);
    // RESOLVE_NO_MAGICLINKS also refuses the links under /proc such as /proc/self/fd entries.
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    return static_cast<int>(::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof(how)));
}

// The fallback: each folder opened relative to the one before, none of them
// a link.
int OpenStepByStep(const std::string& path, int flags)
{
    UniqueFd folder(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    std::size_t position = 1;
    while (folder.Valid()) {
        while (position < path.size() && path[position] == '/')
            ++position;
        const std::size_t end = std::min(path.find('/', position), path.size());
        const std::string name = path.substr(position, end - position);
        std::size_t next = end;
        while (next < path.size() && path[next] == '/')
            ++next;
        // For "/a//b" the walk opens a from the root, then b from a with the caller's flags; for
        // "/" the name is empty and "." opens the root itself. Each folder on the way is opened
        // with O_NOFOLLOW and O_DIRECTORY, so a link there fails the open.
        if (next >= path.size())
            return ::openat(folder.Get(), name.empty() ? "." : name.c_str(), flags);
        folder.Reset(::openat(folder.Get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        position = next;
    }
    return -1;
}

} // namespace

UniqueFd OpenWithoutSymlinks(const std::string& path, int flags)
{
    if (path.empty() || path.front() != '/') {
        errno = EINVAL;
        return UniqueFd();
    }
    flags |= O_CLOEXEC | O_NOFOLLOW;
    int fd = OpenAt2(path, flags);
    // Only a kernel without openat2 takes the walk; any other failure, ELOOP included, is returned
    // as it is.
    if (fd < 0 && errno == ENOSYS)
        fd = OpenStepByStep(path, flags);
    return UniqueFd(fd);
}

std::string PathOfDescriptor(int fd)
{
    char target[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t size = ::readlink(link.c_str(), target, sizeof(target));
    // readlink adds no terminating null and truncates without error, so a result that fills the
    // buffer counts as unknown, like a failed call.
    return size <= 0 || static_cast<std::size_t>(size) >= sizeof(target) ? std::string() : std::string(target, static_cast<std::size_t>(size));
}
