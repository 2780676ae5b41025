#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

// A temporary machine for one real ostreld: a sysroot with a drive map
// (C: and D: pointing at folders of the sandbox), a data folder and the
// socket below the sysroot. The daemon runs as a child that dies with the
// test process, and the sandbox kills it and removes everything on teardown.
class DaemonSandbox {
public:
    static constexpr auto kStartTimeout = std::chrono::seconds(20);

    DaemonSandbox();
    DaemonSandbox(const DaemonSandbox&) = delete;
    DaemonSandbox& operator=(const DaemonSandbox&) = delete;
    ~DaemonSandbox();

    const std::filesystem::path& Root() const { return m_root; }
    std::filesystem::path Sysroot() const { return m_root / "sysroot"; }
    std::filesystem::path DataFolder() const { return m_root / "data"; }
    std::filesystem::path DriveC() const { return m_root / "drive_c"; }
    std::filesystem::path DriveD() const { return m_root / "drive_d"; }
    std::filesystem::path SocketPath() const { return Sysroot() / "run/ostrel/Ostrel.vxd"; }
    std::filesystem::path LogFile() const { return m_root / "ostreld.log"; }

    // Runs "ostreld passwd --data <data>" with the text on standard input and
    // returns its exit status.
    int SetPassword(const std::string& text);

    // Starts the daemon and waits until it answers state 2. Throws when it
    // does not within the timeout.
    void Start();
    // Runs a daemon that is expected to refuse to start; returns its status.
    int RunExpectingExit(const std::string& dataFolder);
    // SIGKILL, then reaps the child.
    void Kill();
    // SIGTERM, waits for the exit and returns the status.
    int Stop();
    bool IsRunning() const { return m_pid > 0; }

    std::string LogText() const;

private:
    pid_t Spawn(const std::vector<std::string>& arguments, int stdinFd);
    std::vector<std::string> Environment() const;

    std::filesystem::path m_root;
    pid_t m_pid = -1;
};

// Waits for a child with a deadline; kills it when the deadline passes.
// Returns its exit status, or -1 when it had to be killed.
int WaitForExit(pid_t pid, std::chrono::milliseconds timeout);

// Creates a file with the given bytes and its folders.
void WriteTestFile(const std::filesystem::path& file, const std::string& bytes);
std::string ReadTestFile(const std::filesystem::path& file);
