/*
 * Makes, stores and resolves kernel file handles. Make fills a buffer sized for the largest handle
 * through name_to_handle_at, trims it to the size the kernel reports, and pairs it with the
 * (device, inode) from fstatat. CurrentPath tries each mount matching the handle's mount id or
 * device, and PathThrough opens the handle there, checks the inode, and reads its path back from
 * /proc. A returned path has been checked by lstat to lead to the same inode.
 */
#include "daemon/enforce/FileHandle.h"

#include "daemon/enforce/MountTable.h"
#include "platform/UniqueFd.h"

#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool SameInode(const struct stat& status, const InodeKey& key)
{
    return status.st_dev == key.device && status.st_ino == key.inode;
}

} // namespace

std::optional<FileHandle> FileHandle::Of(const std::string& path)
{
    return Make(AT_FDCWD, path.c_str(), 0);
}

std::optional<FileHandle> FileHandle::OfOpen(int fd)
{
    return Make(fd, "", AT_EMPTY_PATH);
}

std::optional<FileHandle> FileHandle::Make(int dirFd, const char* name, int flags)
{
    // The buffer is the header followed by MAX_HANDLE_SZ bytes. handle_bytes tells the kernel how
    // much room there is, and on return it holds the size actually used, which the resize below
    // keeps.
    std::string bytes(sizeof(file_handle) + MAX_HANDLE_SZ, '\0');
    file_handle header{};
    header.handle_bytes = MAX_HANDLE_SZ;
    std::memcpy(bytes.data(), &header, sizeof(header));
    int mountId = 0;
    if (::name_to_handle_at(dirFd, name, reinterpret_cast<file_handle*>(bytes.data()), &mountId, flags) != 0)
        return std::nullopt;
    struct stat status {};
    // AT_SYMLINK_NOFOLLOW matches name_to_handle_at without AT_SYMLINK_FOLLOW, so the key
    // describes the same inode as the handle; with AT_EMPTY_PATH it stats the open fd itself.
    if (::fstatat(dirFd, name, &status, flags | AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    std::memcpy(&header, bytes.data(), sizeof(header));
    bytes.resize(sizeof(file_handle) + header.handle_bytes);
    FileHandle handle = FromBytes(std::move(bytes), InodeKey{status.st_dev, status.st_ino});
    handle.m_mountId = mountId;
    return handle;
}

FileHandle FileHandle::FromBytes(std::string bytes, const InodeKey& key)
{
    FileHandle handle;
    handle.m_bytes = std::move(bytes);
    handle.m_key = key;
    return handle;
}

std::optional<std::string> FileHandle::CurrentPath() const
{
    file_handle header{};
    if (m_bytes.size() < sizeof(header))
        return std::nullopt;
    std::memcpy(&header, m_bytes.data(), sizeof(header));
    // Stored bytes whose length does not match their own header are refused before any kernel
    // call.
    if (header.handle_bytes > MAX_HANDLE_SZ || m_bytes.size() != sizeof(header) + header.handle_bytes)
        return std::nullopt;
    // The mount the handle was made on, or any mount of the same filesystem
    // (mount ids do not survive a reboot, nor an unmount); the inode found is
    // checked either way.
    for (const MountEntry& mount : MountTable::ReadOwn()) {
        // A mount is tried when either its id or its device matches. A handle made by FromBytes
        // has no mount id, so only its device can match; the inode check in PathThrough rejects a
        // wrong match.
        if (mount.id != m_mountId && mount.device != m_key.device)
            continue;
        const UniqueFd mountFd(::open(mount.mountPoint.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!mountFd.Valid())
            continue;
        if (auto path = PathThrough(mountFd.Get()))
            return path;
    }
    return std::nullopt;
}

std::optional<std::string> FileHandle::PathThrough(int mountFd) const
{
    std::string bytes = m_bytes;
    // open_by_handle_at takes a non-const pointer, so a copy of the bytes is passed.
    const UniqueFd inode(::open_by_handle_at(mountFd, reinterpret_cast<file_handle*>(bytes.data()), O_PATH | O_CLOEXEC));
    struct stat byHandle {};
    if (!inode.Valid() || ::fstat(inode.Get(), &byHandle) != 0 || !SameInode(byHandle, m_key))
        return std::nullopt;

    char target[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(inode.Get());
    const ssize_t length = ::readlink(link.c_str(), target, sizeof(target) - 1);
    if (length <= 0)
        return std::nullopt;
    const std::string path(target, static_cast<std::size_t>(length));
    // A removed inode reads as "<path> (deleted)": make sure the path leads to it.
    struct stat byPath {};
    if (::lstat(path.c_str(), &byPath) != 0 || !SameInode(byPath, m_key))
        return std::nullopt;
    return path;
}
