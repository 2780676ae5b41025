#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Child processes for the end-to-end test: each one is started in its own
// process group, dies with the test process, and is killed by its owner.

struct ChildOptions {
    std::vector<std::string> arguments;           // argv, the program first
    std::vector<std::string> environment;         // the whole environment
    std::filesystem::path workingDirectory;       // empty: unchanged
    std::filesystem::path logFile;                // stdout and stderr; empty: /dev/null
    std::optional<uid_t> uid;                     // run as this user ...
    std::optional<gid_t> gid;                     // ... and group
    int inheritedFd = -1;                         // left open across exec; -1: none
};

class Child {
public:
    Child() = default;
    explicit Child(const ChildOptions& options);
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    Child(Child&& other) noexcept;
    Child& operator=(Child&& other) noexcept;
    ~Child();

    pid_t Pid() const { return m_pid; }
    bool Running();
    // SIGTERM to the child's process group so that it can clean up (an X
    // server removes its lock file), SIGKILL after a grace period, then reaps it.
    void Kill();
    // The exit status once it ended within the timeout, else nothing.
    std::optional<int> WaitExit(std::chrono::milliseconds timeout);

private:
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

struct RunResult {
    int status = -1; // -1: killed at the deadline
    std::string output;
};

// Runs a program to its end with a deadline, capturing its standard output
// (and its errors too, when asked).
RunResult RunCapture(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                     std::chrono::milliseconds timeout, bool withErrors = false);

// The full path of a program on PATH, or empty.
std::filesystem::path FindProgram(const std::string& name);
