#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

// What /proc tells of a running process. Both are none or empty once the
// process has ended (its pid may by then name another one: callers read them
// right after the event that named the pid).
std::optional<uid_t> RealUidOf(pid_t pid);
std::string ExecutableOf(pid_t pid);
