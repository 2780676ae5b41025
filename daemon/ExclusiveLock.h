#pragma once

#include <filesystem>

// An exclusive flock on a lock file, held while the object lives. It ends
// with the process, so a daemon killed with -9 leaves nothing to clean up.
class ExclusiveLock {
public:
    ExclusiveLock() = default;
    ExclusiveLock(const ExclusiveLock&) = delete;
    ExclusiveLock& operator=(const ExclusiveLock&) = delete;
    ~ExclusiveLock();

    // False when another process holds it; throws when the file cannot be
    // opened.
    bool TryAcquire(const std::filesystem::path& lockFile);

private:
    int m_fd = -1;
};
