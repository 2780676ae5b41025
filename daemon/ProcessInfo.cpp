/*
 * Reads a process's real uid from its /proc status file and its executable path from its /proc exe
 * link. Each gives none or empty when the file cannot be read.
 */
#include "daemon/ProcessInfo.h"

#include <fstream>
#include <sstream>
#include <unistd.h>

std::optional<uid_t> RealUidOf(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (!line.starts_with("Uid:"))
            continue;
        // The first number after "Uid:" is the real uid, ahead of the effective, saved and
        // filesystem ones.
        std::istringstream fields(line.substr(4));
        unsigned long uid = 0;
        if (fields >> uid)
            return static_cast<uid_t>(uid);
        return std::nullopt;
    }
    return std::nullopt;
}

std::string ExecutableOf(pid_t pid)
{
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    char target[4096];
    const ssize_t length = ::readlink(link.c_str(), target, sizeof(target));
    // readlink writes no NUL, so the returned length bounds the string.
    return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string();
}
