#pragma once

#include <optional>
#include <string>
#include <vector>

// A kernel file handle (name_to_handle_at) of a folder or file: it still
// finds the inode after the inode, or a folder above it, was renamed.
class FileHandle {
public:
    // The handle of `path` (a final symbolic link is not followed), or
    // nothing when the filesystem gives none.
    static std::optional<FileHandle> Of(const std::string& path);

    // Where the inode is now, or nothing when it is gone or unreachable.
    std::optional<std::string> CurrentPath() const;

private:
    std::vector<unsigned char> m_bytes;  // a struct file_handle with its data
    int m_mountId = 0;
};
