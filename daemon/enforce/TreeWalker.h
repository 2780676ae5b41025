#pragma once

#include "daemon/enforce/InodeKey.h"
#include "platform/UniqueFd.h"

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <unordered_set>
#include <vector>

struct OpenedInode;

// One inode met by the walk, open for the duration of the visit; a socket or
// device node is not opened (fd is -1) and is listed as skipped as well. A
// visitor that needs the inode longer takes `owned` (moves from it) when it
// is set, which saves a duplicate; a folder's descriptor stays the walk's.
struct WalkEntry {
    int fd = -1;
    UniqueFd* owned = nullptr;
    InodeKey key;
    mode_t mode = 0;
    nlink_t links = 0;
    const std::string& path;
};

// An entry the walk left out, and why.
struct WalkSkip {
    std::string path;
    std::string reason;
};

// The outcome of a walk: a fatal error (the tree could not be read whole, or
// the visitor stopped it) and the entries left out on purpose.
struct WalkReport {
    int error = 0;
    std::string errorPath;
    std::string reason;
    std::vector<WalkSkip> skipped;

    bool Ok() const { return error == 0; }
};

// Walks a file, or a folder and everything below it, with every open made
// relative to an open directory, so a rename above cannot redirect it. It
// never follows a symbolic link, never enters another mount (a different
// device, or a mount root of the same device), visits every inode once (a
// file with several links in the tree once), and visits a folder after
// everything inside it.
class TreeWalker {
public:
    // Returns false to stop the walk; the report then carries `stopError`.
    using Visitor = std::function<bool(const WalkEntry&)>;

    // With `expected`, the root must be that inode, or nothing is visited:
    // a path that leads to another object since is not walked.
    WalkReport Walk(const std::string& root, const Visitor& visit, std::optional<InodeKey> expected = std::nullopt);

private:
    bool WalkFolder(OpenedInode& folder, const std::string& path);
    bool VisitChild(int folderFd, const char* name, unsigned char type, const std::string& path);
    bool Visit(int fd, UniqueFd* owned, const OpenedInode& inode, const std::string& path);
    bool Fail(int error, const std::string& path, const std::string& reason);
    void Skip(const std::string& path, const std::string& reason);

    const Visitor* m_visit = nullptr;
    dev_t m_rootDevice = 0;
    std::unordered_set<InodeKey, InodeKeyHash> m_linkedSeen;
    WalkReport m_report;
};
