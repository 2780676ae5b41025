#include "daemon/FolderListing.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

int OpenBeneath(int rootFd, const std::string& relative)
{
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const char* path = relative.empty() ? "." : relative.c_str();
    return static_cast<int>(::syscall(SYS_openat2, rootFd, path, &how, sizeof(how)));
}

std::optional<std::vector<FolderEntry>> ReadEntries(int folderFd)
{
    DIR* dir = ::fdopendir(folderFd);
    if (dir == nullptr) {
        ::close(folderFd);
        return std::nullopt;
    }
    std::vector<FolderEntry> entries;
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        FolderEntry listed{entry->d_name};
        struct stat status {};
        if (::fstatat(::dirfd(dir), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
            listed.isFolder = S_ISDIR(status.st_mode);
            listed.size = listed.isFolder ? 0 : static_cast<std::uint64_t>(status.st_size);
            listed.lastWrite = status.st_mtim.tv_sec;
        }
        entries.push_back(std::move(listed));
        errno = 0;
    }
    const bool failed = errno != 0;
    ::closedir(dir);
    if (failed)
        return std::nullopt;
    return entries;
}

} // namespace

std::optional<std::vector<FolderEntry>> ListFolderBelow(const std::filesystem::path& root, std::string_view relative)
{
    const int rootFd = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (rootFd < 0)
        return std::nullopt;
    const int folderFd = OpenBeneath(rootFd, std::string(relative));
    ::close(rootFd);
    if (folderFd < 0)
        return std::nullopt;
    return ReadEntries(folderFd);
}
