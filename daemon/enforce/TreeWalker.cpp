/*
 * Walks a file, or a folder and all below it, opening each entry relative to its already open
 * parent and handing every inode to a visitor, while the report collects a fatal error and the
 * entries left out. Reset must come first in every walk: it sets the visitor and the order, and
 * clears the set of multi-link files already seen, the queue of waiting folders and the report.
 * Walk reads a folder whole and visits it after its contents. Start and ListWaiting visit a folder
 * first and queue it with its listing descriptor in m_waiting, to be read on the next ListWaiting.
 * Fail records an error and returns false, which each level hands up unchanged to end the walk;
 * Skip only records and lets the walk go on.
 */
#include "daemon/enforce/TreeWalker.h"

#include "daemon/enforce/InodeFlags.h"
#include "daemon/enforce/NoSymlinkOpen.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

std::string ChildPath(const std::string& folder, const char* name)
{
    // Joins a name to its folder without doubling a slash: "/" with "a" gives "/a", and "/x" with
    // "a" gives "/x/a".
    if (!folder.empty() && folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

// The S_IFMT bits of a directory entry type, or 0 when the filesystem did not say.
mode_t TypeBits(unsigned char type)
{
    // The result is handed to InodeFlags::Open as the type the listing claimed for the entry.
    return type == DT_UNKNOWN ? 0 : DTTOIF(type);
}

bool IsDotEntry(const char* name)
{
    // Only "." and ".." are left out; names such as ".x" or "..a" are real entries.
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

} // namespace

OpenedInode TreeWalker::OpenRoot(const std::string& root)
{
    // The folders above the root are opened without following a link, so a
    // link swapped into them cannot move the walk onto another tree.
    const std::size_t slash = root.rfind('/');
    // "/a/b" gives parent "/a" and name "b"; "/a" has its slash at 0, so the parent is "/" and the
    // name is "a"; a path with no slash gets parent "/" and an empty name.
    const std::string parent = slash == 0 || slash == std::string::npos ? "/" : root.substr(0, slash);
    const std::string name = slash == std::string::npos ? std::string() : root.substr(slash + 1);
    // A path with no slash, a trailing slash or "/" itself leaves no name to open, so it is
    // refused with EINVAL and nothing is opened.
    if (name.empty()) {
        OpenedInode refused;
        refused.error = EINVAL;
        refused.reason = "not a walkable path";
        return refused;
    }
    // O_PATH opens the parent only as an anchor for the relative open below; no read access to it
    // is needed.
    const UniqueFd parentFd = OpenWithoutSymlinks(parent, O_PATH | O_DIRECTORY);
    if (!parentFd.Valid()) {
        OpenedInode refused;
        refused.error = errno;
        refused.reason = "a folder above it cannot be opened without following a link";
        return refused;
    }
    return InodeFlags::Open(parentFd.Get(), name.c_str());
}

WalkReport TreeWalker::Walk(const std::string& root, const Visitor& visit, std::optional<InodeKey> expected)
{
    Reset(visit, false);
    const OpenedInode top = OpenRoot(root);
    // A root that does not match the expected key gets ESTALE, and nothing at all is visited.
    if (!top.fd.Valid())
        Fail(top.error, root, top.reason);
    else if (expected && top.key != *expected)
        Fail(ESTALE, root, "not the object recorded for the item");
    else
        WalkRoot(top, root);
    // The report is moved out to the caller; the walker's copy is only valid again after the next
    // Reset.
    return std::move(m_report);
}

WalkReport TreeWalker::Walk(const OpenedInode& root, const std::string& path, const Visitor& visit)
{
    Reset(visit, false);
    WalkRoot(root, path);
    return std::move(m_report);
}

bool TreeWalker::Start(const OpenedInode& root, const std::string& path, const Visitor& visit)
{
    // The stepped order: the root is visited now, and a folder root is queued to be listed later.
    Reset(visit, true);
    return WalkRoot(root, path);
}

bool TreeWalker::ListWaiting()
{
    std::vector<WaitingFolder> waiting;
    // The queue is swapped out, so folders found while listing these ones land in the fresh
    // m_waiting for the next call rather than in this loop.
    waiting.swap(m_waiting);
    for (WaitingFolder& folder : waiting) {
        UniqueFd listing = std::move(folder.inode.fd);
        if (!WalkFolder(std::move(listing), folder.inode, folder.path)) {
            // On a stop the newly queued folders are dropped and the swapped-out remainder is
            // freed on return, so HasWaiting turns false and the caller's loop ends.
            m_waiting.clear();
            return false;
        }
    }
    return true;
}

void TreeWalker::Reset(const Visitor& visit, bool foldersFirst)
{
    m_visit = &visit;
    m_foldersFirst = foldersFirst;
    m_linkedSeen.clear();
    m_waiting.clear();
    m_report = WalkReport{};
}

bool TreeWalker::WalkRoot(const OpenedInode& root, const std::string& path)
{
    if (!root.fd.Valid())
        return Fail(root.error != 0 ? root.error : EBADF, path, root.reason);
    // Any child whose device differs from this one is skipped, which keeps the walk on the root's
    // filesystem.
    m_rootDevice = root.key.device;
    if (!S_ISDIR(root.mode))
        return Visit(root.fd.Get(), nullptr, root, path);
    // "." of the root is the root itself, read through a descriptor of its own.
    UniqueFd listing(::openat(root.fd.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listing.Valid())
        return Fail(errno, path, "cannot read the folder");
    if (!m_foldersFirst)
        return WalkFolder(std::move(listing), root, path);
    if (!Visit(root.fd.Get(), nullptr, root, path))
        return false;
    // The listing descriptor is queued in a copy of the root's key, mode and links, so the
    // caller's OpenedInode is never moved from.
    OpenedInode waiting;
    waiting.fd = std::move(listing);
    waiting.key = root.key;
    waiting.mode = root.mode;
    waiting.links = root.links;
    m_waiting.push_back(WaitingFolder{std::move(waiting), path});
    return true;
}

bool TreeWalker::WalkFolder(UniqueFd listing, const OpenedInode& folder, const std::string& path)
{
    // fdopendir takes the descriptor only on success; on failure the UniqueFd still closes it.
    DIR* stream = ::fdopendir(listing.Get());
    if (stream == nullptr)
        return Fail(errno, path, "cannot read the folder");
    // From here the DIR stream owns the descriptor, and closedir closes it.
    listing.Release();
    const int fd = ::dirfd(stream);

    bool going = true;
    while (going) {
        // A null readdir means either the end of the folder or an error, and only a nonzero errno
        // tells the two apart.
        errno = 0;
        const dirent* entry = ::readdir(stream);
        if (entry == nullptr) {
            if (errno != 0)
                going = Fail(errno, path, "cannot read the folder");
            break;
        }
        if (!IsDotEntry(entry->d_name))
            going = VisitChild(fd, entry->d_name, entry->d_type, ChildPath(path, entry->d_name));
    }
    if (going && !m_foldersFirst)
        going = Visit(fd, nullptr, folder, path);
    ::closedir(stream);
    return going;
}

bool TreeWalker::VisitChild(int folderFd, const char* name, unsigned char type, const std::string& path)
{
    if (type == DT_LNK)
        return true;  // links are never followed; their immutable folder keeps them
    OpenedInode child = InodeFlags::Open(folderFd, name, TypeBits(type));
    if (!child.fd.Valid()) {
        // ENOENT means the entry went away between readdir and the open; ELOOP is skipped with the
        // reason Open gave. Neither one ends the walk.
        if (child.error == ENOENT || child.error == ELOOP) {
            Skip(path, child.error == ENOENT ? "removed during the walk" : child.reason);
            return true;
        }
        // Any error other than these and EOPNOTSUPP ends the walk.
        if (child.error != EOPNOTSUPP)
            return Fail(child.error, path, child.reason);
        Skip(path, child.reason);
        // A socket or device node: visited unopened, so that it can still be denied.
        if (S_ISLNK(child.mode) || child.key.device != m_rootDevice)
            return true;
        return Visit(-1, nullptr, child, path);
    }
    if (child.key.device != m_rootDevice) {
        Skip(path, "another filesystem is mounted here: not entered");
        return true;
    }
    if (child.mountRoot) {
        Skip(path, "a mount point: not entered");
        return true;
    }
    if (S_ISDIR(child.mode)) {
        if (!m_foldersFirst) {
            // Post-order: the child's own descriptor becomes its listing, and the walk recurses
            // depth first.
            UniqueFd listing = std::move(child.fd);
            return WalkFolder(std::move(listing), child, path);
        }
        // Folders-first: the same descriptor is visited without `owned` and is then moved into the
        // queue, so a visitor must not keep it.
        if (!Visit(child.fd.Get(), nullptr, child, path))
            return false;
        m_waiting.push_back(WaitingFolder{std::move(child), path});
        return true;
    }
    // A file with several links is visited the first time its key is met; for two links in the
    // tree, the second insert returns false and is skipped.
    if (child.links > 1 && !m_linkedSeen.insert(child.key).second)
        return true;
    return Visit(child.fd.Get(), &child.fd, child, path);
}

bool TreeWalker::Visit(int fd, UniqueFd* owned, const OpenedInode& inode, const std::string& path)
{
    const WalkEntry entry{fd, owned, inode.key, inode.mode, inode.links, path};
    if ((*m_visit)(entry))
        return true;
    // A stop keeps any error already recorded; otherwise it records ECANCELED at this path.
    if (m_report.error == 0) {
        m_report.error = ECANCELED;
        m_report.errorPath = path;
        m_report.reason = "stopped";
    }
    return false;
}

bool TreeWalker::Fail(int error, const std::string& path, const std::string& reason)
{
    // Overwrites any earlier error, and returns false so that callers can return its result
    // directly.
    m_report.error = error;
    m_report.errorPath = path;
    m_report.reason = reason;
    return false;
}

void TreeWalker::Skip(const std::string& path, const std::string& reason)
{
    m_report.skipped.push_back(WalkSkip{path, reason});
}
