/*
 * Opens inodes without following links and reads or changes their kernel flags, chiefly the
 * immutable attribute. Open looks at the entry's type with fstatat only when the caller gave no
 * type or a refused one, then opens it and trusts only the type that Describe reads from the open
 * descriptor. Read and Write pass flags through FS_IOC_GETFLAGS and FS_IOC_SETFLAGS, and errors
 * come back as errno values that Explain turns into log text.
 */
#include "daemon/enforce/InodeFlags.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

// Why an inode of this type is never opened, or nullptr when it may be.
const char* RefusalFor(mode_t mode)
{
    if (S_ISLNK(mode))
        return "symbolic link: never followed";
    if (S_ISSOCK(mode))
        return "socket: cannot be opened";
    if (S_ISFIFO(mode))
        return "FIFO: not opened, as it cannot carry the immutable attribute";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "device node: not opened, as opening it would run its driver";
    return nullptr;
}

OpenedInode Refused(int error, std::string reason)
{
    OpenedInode inode;
    inode.error = error;
    inode.reason = std::move(reason);
    return inode;
}

} // namespace

OpenedInode InodeFlags::Open(int dirFd, const char* name, mode_t typeHint)
{
    // A hint of an allowed type skips the fstatat; a refused or missing hint is checked on disk.
    // For example, typeHint S_IFSOCK leads to fstatat, and a socket found there is refused without
    // any open.
    if (typeHint == 0 || RefusalFor(typeHint) != nullptr) {
        struct stat before {};
        if (::fstatat(dirFd, name, &before, AT_SYMLINK_NOFOLLOW) != 0)
            return Refused(errno, std::strerror(errno));
        if (const char* refusal = RefusalFor(before.st_mode)) {
            // Even a refused inode reports its key, mode and links, so the caller can tell what it
            // skipped.
            OpenedInode inode = Refused(EOPNOTSUPP, refusal);
            inode.key = InodeKey{before.st_dev, before.st_ino};
            inode.mode = before.st_mode;
            inode.links = before.st_nlink;
            return inode;
        }
    }

    OpenedInode inode;
    // O_NOFOLLOW makes the open fail if the entry became a symbolic link after the check, and
    // O_NONBLOCK keeps it from waiting on an entry that became a FIFO.
    inode.fd.Reset(::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!inode.fd.Valid())
        return Refused(errno, std::strerror(errno));
    if (const int error = Describe(inode); error != 0)
        return Refused(error, std::strerror(error));
    // The entry may have been replaced between the two calls; only the type
    // seen on the open inode counts.
    if (const char* refusal = RefusalFor(inode.mode))
        return Refused(EOPNOTSUPP, refusal);
    return inode;
}

int InodeFlags::Describe(OpenedInode& inode)
{
    struct statx status {};
    // The empty path with AT_EMPTY_PATH describes the open descriptor itself, so the key names the
    // inode actually opened.
    if (::statx(inode.fd.Get(), "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO | STATX_NLINK, &status) != 0)
        return errno;
    inode.key = InodeKey{makedev(status.stx_dev_major, status.stx_dev_minor), status.stx_ino};
    inode.mode = status.stx_mode;
    inode.links = status.stx_nlink;
    // The attribute counts only when the mask says the kernel reports it; otherwise the inode is
    // taken as no mount root.
    inode.mountRoot = (status.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
                      (status.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    return 0;
}

int InodeFlags::Read(int fd, unsigned int& flags)
{
    int value = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &value) != 0)
        return errno;
    flags = static_cast<unsigned int>(value);
    return 0;
}

int InodeFlags::Write(int fd, unsigned int flags)
{
    int value = static_cast<int>(flags);
    if (::ioctl(fd, FS_IOC_SETFLAGS, &value) != 0)
        return errno;
    return 0;
}

bool InodeFlags::IsImmutable(unsigned int flags)
{
    return (flags & FS_IMMUTABLE_FL) != 0;
}

unsigned int InodeFlags::WithImmutable(unsigned int flags)
{
    return flags | FS_IMMUTABLE_FL;
}

unsigned int InodeFlags::WithoutImmutable(unsigned int flags)
{
    return flags & ~static_cast<unsigned int>(FS_IMMUTABLE_FL);
}

bool InodeFlags::IsUnsupported(int error)
{
    // ENOTTY means the filesystem has no handler for the flags ioctl.
    return error == ENOTTY || error == EOPNOTSUPP;
}

std::string InodeFlags::Explain(int error)
{
    if (IsUnsupported(error))
        return "filesystem cannot carry the immutable attribute";
    if (error == EPERM)
        return "not permitted to change the immutable attribute (CAP_LINUX_IMMUTABLE is needed)";
    if (error == EROFS)
        return "filesystem is read-only";
    return std::strerror(error);
}
