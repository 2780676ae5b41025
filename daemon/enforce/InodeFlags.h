#pragma once

#include "daemon/enforce/InodeKey.h"
#include "platform/UniqueFd.h"

#include <string>
#include <sys/types.h>

// One inode opened for reading and changing its flags, or the reason it was not.
struct OpenedInode {
    UniqueFd fd;
    InodeKey key;
    mode_t mode = 0;
    nlink_t links = 0;
    bool mountRoot = false;  // the inode is the root of a mount
    int error = 0;           // errno when fd is not valid
    std::string reason;      // why it was not opened, for the log
};

// The inode flags of the kernel (FS_IOC_GETFLAGS / FS_IOC_SETFLAGS), in
// particular the immutable attribute, which stops every change, rename,
// delete and link of the inode, for root as well.
class InodeFlags {
public:
    // Opens `name` below the directory `dirFd` (AT_FDCWD for a path) without
    // following a symbolic link. Regular files, folders and FIFOs (without
    // blocking) are opened; links, sockets and device nodes are not: a socket
    // cannot be opened, and opening a device runs its driver. `typeHint` is
    // the file type (S_IFMT bits) when the caller knows it, else 0. For an
    // inode that is not opened, key, mode and links still tell what it is.
    static OpenedInode Open(int dirFd, const char* name, mode_t typeHint = 0);

    // Reads the flags of the inode behind `fd`; returns 0 or an errno value.
    static int Read(int fd, unsigned int& flags);

    // Writes the flags of the inode behind `fd`; returns 0 or an errno value.
    static int Write(int fd, unsigned int flags);

    static bool IsImmutable(unsigned int flags);
    static unsigned int WithImmutable(unsigned int flags);
    static unsigned int WithoutImmutable(unsigned int flags);

    // Describes an errno value of Read or Write for the log.
    static std::string Explain(int error);

    // True for the errors of a filesystem that has no inode flags at all.
    static bool IsUnsupported(int error);

    // Fills key, mode, links and mountRoot of `inode` from its open fd;
    // returns 0 or an errno value.
    static int Describe(OpenedInode& inode);
};
