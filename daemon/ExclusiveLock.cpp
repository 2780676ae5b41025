/*
 * Takes a non-blocking exclusive flock on a lock file and keeps its descriptor open until the
 * object is destroyed or a later lock replaces it.
 */
#include "daemon/ExclusiveLock.h"

#include "platform/SystemError.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>

ExclusiveLock::~ExclusiveLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool ExclusiveLock::TryAcquire(const std::filesystem::path& lockFile)
{
    // O_NOFOLLOW makes a symbolic link at the lock path fail the open, which throws, instead of
    // locking the link's target. O_CLOEXEC keeps the descriptor, and with it the lock, out of
    // programs the daemon starts.
    const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        ThrowErrno("cannot open " + lockFile.string());
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // errno is saved first because close may overwrite it.
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return false;
        throw std::system_error(error, std::generic_category(), "cannot lock " + lockFile.string());
    }
    // The earlier descriptor is closed only once the new lock is held, so a failed attempt keeps
    // the old lock.
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
    return true;
}
