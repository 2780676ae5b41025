/*
 * Reads the start of a regular file into one shared buffer. The open and fstat checks come first,
 * so a missing, unreadable or non-regular file gives an empty result before anything is allocated.
 */
#include "platform/FilePrefix.h"

#include "platform/UniqueFd.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

SharedBytes ReadFilePrefix(const std::filesystem::path& path, std::size_t limit)
{
    SharedBytes bytes;
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (limit == 0 || file.Get() < 0 || ::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        return bytes;
    // The buffer is sized to the smaller of the limit and the file: a limit of 4096 on a 100-byte
    // file allocates 100 bytes, and a file that grows later is still read only up to that
    // capacity.
    const std::size_t capacity = std::min(limit, static_cast<std::size_t>(info.st_size));
    bytes.data = std::make_shared_for_overwrite<char[]>(capacity);
    while (bytes.size < capacity) {
        const ssize_t got = ::read(file.Get(), bytes.data.get() + bytes.size, capacity - bytes.size);
        // A short read or an error ends the loop, and size then counts only the bytes actually
        // read.
        if (got <= 0)
            break;
        bytes.size += static_cast<std::size_t>(got);
    }
    return bytes;
}
