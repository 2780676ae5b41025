#pragma once

#include <fcntl.h>
#include <sys/fsuid.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

// For the length of a scope, file access of the calling thread as the
// unprivileged user 65534 when the test runs as root (root's own file
// capabilities lapse with a nonzero file-system uid), or as the test's own
// user otherwise. Restored when the scope ends, also on a failed assertion.
class UnprivilegedScope {
public:
    UnprivilegedScope()
    {
        if (::geteuid() == 0) {
            ::setfsgid(kNobody);
            ::setfsuid(kNobody);
            m_bSwitched = true;
        }
    }
    UnprivilegedScope(const UnprivilegedScope&) = delete;
    UnprivilegedScope& operator=(const UnprivilegedScope&) = delete;
    ~UnprivilegedScope()
    {
        if (m_bSwitched) {
            ::setfsuid(0);
            ::setfsgid(0);
        }
    }

    // True when `lockedFolder` (mode 000) really cannot be searched now; the
    // case cannot be made otherwise (a user with the power to override file
    // permissions, or no power to change the file-system uid).
    static bool CannotSearch(const std::filesystem::path& lockedFolder)
    {
        // Opening, not access(): access() asks as the real user, not as the
        // file-system user.
        const int fd = ::open(lockedFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            return false;
        }
        return errno == EACCES;
    }

    static constexpr const char* kSkipReason =
        "the test's user can search a folder of mode 000 (a capability overriding file permissions, and no power "
        "to act as an unprivileged user)";

private:
    static constexpr unsigned kNobody = 65534;
    bool m_bSwitched = false;
};
