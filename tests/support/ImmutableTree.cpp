/*
 * Clears the immutable inode flag under a tree in two passes: first per entry through the walker's
 * open descriptors, then with a recursive chattr run for whatever the walk left.
 */
#include "support/ImmutableTree.h"

#include "daemon/enforce/InodeFlags.h"
#include "daemon/enforce/TreeWalker.h"
#include "support/RunProgram.h"

#include <unistd.h>

void ClearImmutableTree(const std::filesystem::path& root)
{
    std::error_code error;
    // symlink_status is used so that a dangling link at root still counts as present.
    if (::geteuid() != 0 || !std::filesystem::exists(std::filesystem::symlink_status(root, error)))
        return;
    TreeWalker walker;
    walker.Walk(root.string(), [](const WalkEntry& entry) {
        unsigned int flags = 0;
        if (entry.fd >= 0 && InodeFlags::Read(entry.fd, flags) == 0 && InodeFlags::IsImmutable(flags))
            InodeFlags::Write(entry.fd, InodeFlags::WithoutImmutable(flags));
        return true;
    });
    RunQuietly({"chattr", "-R", "-f", "-i", root.string()});
}
