/*
 * Opens the item's root without following a link, opens the wanted folder beneath it with openat2,
 * and lists that folder through ListOpenFolder; any failure on the way gives no listing.
 */
#include "daemon/FolderListing.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>

namespace {

int OpenBeneath(int rootFd, const std::string& relative)
{
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    // RESOLVE_BENEATH fails a path that is absolute or climbs above the root with "..".
    // RESOLVE_NO_SYMLINKS fails any symbolic link on the way, and RESOLVE_NO_MAGICLINKS fails the
    // /proc kind of link.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    // An empty relative part lists the root itself.
    const char* path = relative.empty() ? "." : relative.c_str();
    // The raw syscall returns -1 on failure, which the caller treats as no listing.
    return static_cast<int>(::syscall(SYS_openat2, rootFd, path, &how, sizeof(how)));
}

} // namespace

std::optional<std::vector<FolderEntry>> ListFolderBelow(const std::filesystem::path& root, std::string_view relative)
{
    // O_PATH is enough for an anchor descriptor; O_NOFOLLOW fails the open when the root itself is
    // a symbolic link.
    const int rootFd = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (rootFd < 0)
        return std::nullopt;
    const int folderFd = OpenBeneath(rootFd, std::string(relative));
    ::close(rootFd);
    if (folderFd < 0)
        return std::nullopt;
    FolderListing listing = ListOpenFolder(folderFd);
    if (listing.error != 0)
        return std::nullopt;
    return std::move(listing.entries);
}
