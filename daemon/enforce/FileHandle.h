#pragma once

#include "daemon/enforce/InodeKey.h"

#include <optional>
#include <string>
#include <vector>

// A kernel file handle (name_to_handle_at) of a folder or file: it still
// finds the inode after the inode, or a folder above it, was renamed. Its
// bytes can be stored and used again in a later run; the inode it finds is
// checked against the one it was made for.
class FileHandle {
public:
    // The handle of `path` (a final symbolic link is not followed), or
    // nothing when the filesystem gives none.
    static std::optional<FileHandle> Of(const std::string& path);
    // The handle of the inode open as `fd`.
    static std::optional<FileHandle> OfOpen(int fd);

    // A handle stored earlier, for the inode `key`.
    static FileHandle FromBytes(std::string bytes, const InodeKey& key);

    const std::string& Bytes() const { return m_bytes; }
    const InodeKey& Key() const { return m_key; }

    // Where the inode is now, or nothing when it is gone or unreachable.
    std::optional<std::string> CurrentPath() const;

private:
    static std::optional<FileHandle> Make(int dirFd, const char* name, int flags);
    std::optional<std::string> PathThrough(int mountFd) const;

    std::string m_bytes;  // a struct file_handle with its data
    InodeKey m_key;
    std::optional<int> m_mountId;  // known in the run that made the handle
};
