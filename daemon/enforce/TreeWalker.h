#pragma once

#include "daemon/enforce/InodeFlags.h"
#include "daemon/enforce/InodeKey.h"
#include "platform/UniqueFd.h"

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <unordered_set>
#include <vector>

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
// device, or a mount root of the same device), and visits every inode once
// (a file with several links in the tree once).
//
// Walk visits a folder after everything inside it. The stepped walk (Start,
// then ListWaiting while HasWaiting) visits a folder before anything inside
// it and lists it only at the next ListWaiting, so that the caller can make
// it immutable first: a folder that can take no new entry is listed whole.
class TreeWalker {
public:
    // Returns false to stop the walk; the report then carries `stopError`.
    using Visitor = std::function<bool(const WalkEntry&)>;

    // Opens the root of a walk: the folders above it without following a
    // link, the root itself as InodeFlags::Open does.
    static OpenedInode OpenRoot(const std::string& path);

    // With `expected`, the root must be that inode, or nothing is visited:
    // a path that leads to another object since is not walked.
    WalkReport Walk(const std::string& root, const Visitor& visit, std::optional<InodeKey> expected = std::nullopt);

    // Walks from a root opened by OpenRoot, which stays the caller's: a
    // folder is read through a descriptor of its own, so that several walks
    // can be handed the same root.
    WalkReport Walk(const OpenedInode& root, const std::string& path, const Visitor& visit);

    // The stepped walk: visits the root (returns false when the visitor
    // stopped); a folder root then waits to be listed.
    bool Start(const OpenedInode& root, const std::string& path, const Visitor& visit);
    bool HasWaiting() const { return !m_waiting.empty(); }
    // Lists every waiting folder, visiting what is in it; the folders found
    // wait for the next call. Returns false when the walk stopped.
    bool ListWaiting();
    WalkReport TakeReport() { return std::move(m_report); }

private:
    struct WaitingFolder {
        OpenedInode inode;
        std::string path;
    };

    void Reset(const Visitor& visit, bool foldersFirst);
    bool WalkRoot(const OpenedInode& root, const std::string& path);
    bool WalkFolder(UniqueFd listing, const OpenedInode& folder, const std::string& path);
    bool VisitChild(int folderFd, const char* name, unsigned char type, const std::string& path);
    bool Visit(int fd, UniqueFd* owned, const OpenedInode& inode, const std::string& path);
    bool Fail(int error, const std::string& path, const std::string& reason);
    void Skip(const std::string& path, const std::string& reason);

    const Visitor* m_visit = nullptr;
    bool m_foldersFirst = false;
    dev_t m_rootDevice = 0;
    std::unordered_set<InodeKey, InodeKeyHash> m_linkedSeen;
    std::vector<WaitingFolder> m_waiting;
    WalkReport m_report;
};
