#include "daemon/enforce/FileHandle.h"

#include "daemon/enforce/MountTable.h"
#include "platform/UniqueFd.h"

#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::optional<FileHandle> FileHandle::Of(const std::string& path)
{
    FileHandle handle;
    handle.m_bytes.resize(sizeof(file_handle) + MAX_HANDLE_SZ);
    file_handle header{};
    header.handle_bytes = MAX_HANDLE_SZ;
    std::memcpy(handle.m_bytes.data(), &header, sizeof(header));
    if (::name_to_handle_at(AT_FDCWD, path.c_str(), reinterpret_cast<file_handle*>(handle.m_bytes.data()),
                            &handle.m_mountId, 0) != 0)
        return std::nullopt;
    return handle;
}

std::optional<std::string> FileHandle::CurrentPath() const
{
    const std::vector<MountEntry> mounts = MountTable::ReadOwn();
    const MountEntry* mount = nullptr;
    for (const MountEntry& entry : mounts)
        if (entry.id == m_mountId)
            mount = &entry;
    if (mount == nullptr)
        return std::nullopt;
    const UniqueFd mountFd(::open(mount->mountPoint.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!mountFd.Valid())
        return std::nullopt;
    std::vector<unsigned char> bytes = m_bytes;
    const UniqueFd inode(
        ::open_by_handle_at(mountFd.Get(), reinterpret_cast<file_handle*>(bytes.data()), O_PATH | O_CLOEXEC));
    if (!inode.Valid())
        return std::nullopt;

    char target[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(inode.Get());
    const ssize_t length = ::readlink(link.c_str(), target, sizeof(target) - 1);
    if (length <= 0)
        return std::nullopt;
    const std::string path(target, static_cast<std::size_t>(length));
    // A removed inode reads as "<path> (deleted)": make sure the path leads to it.
    struct stat byHandle {};
    struct stat byPath {};
    if (::fstat(inode.Get(), &byHandle) != 0 || ::lstat(path.c_str(), &byPath) != 0 ||
        byHandle.st_dev != byPath.st_dev || byHandle.st_ino != byPath.st_ino)
        return std::nullopt;
    return path;
}
