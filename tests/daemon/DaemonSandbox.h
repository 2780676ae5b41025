#pragma once

#include "support/RunProgram.h"

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

// A temporary machine for one real ostreld: a sysroot with a drive map
// (C: and D: pointing at folders of the sandbox), a data folder and the
// socket below the sysroot. As root, D: is a loop-mounted ext4 image of its
// own, so that drive items can be enforced without touching the machine's
// filesystems. The daemon runs as a child that dies with the test process;
// on teardown the sandbox kills it, clears every immutable flag below its
// folder, unmounts the image and removes everything.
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
    void Start(std::chrono::seconds timeout = kStartTimeout);
    // Runs a daemon that is expected to refuse to start; returns its status.
    int RunExpectingExit(const std::string& dataFolder);
    // SIGKILL, then reaps the child.
    void Kill();
    // SIGTERM, waits for the exit and returns the status.
    int Stop();
    bool IsRunning() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }
    // An environment entry ("NAME=value") for the daemons started from now on.
    void AddEnvironment(std::string entry) { m_extraEnvironment.push_back(std::move(entry)); }
    // Lets every user reach the socket (the temporary root is private).
    void OpenToEveryUser() const;

    std::string LogText() const;
    // True when D: is a mount of its own.
    bool DriveDIsMounted() const { return m_driveDMounted; }
    // Maps another letter to a host folder (the daemon reads the map anew
    // for each request).
    void MapDrive(char letter, const std::filesystem::path& root) const;
    // Kills the daemon, clears every immutable flag below the sandbox,
    // unmounts the image and removes everything; the destructor does it too.
    void ClearEverything();

private:
    void MountDriveD();

    pid_t Spawn(const std::vector<std::string>& arguments, int stdinFd);
    std::vector<std::string> Environment() const;

    std::filesystem::path m_root;
    pid_t m_pid = -1;
    std::vector<std::string> m_extraEnvironment;
    bool m_driveDMounted = false;
};

// Creates a file with the given bytes and its folders.
void WriteTestFile(const std::filesystem::path& file, const std::string& bytes);
std::string ReadTestFile(const std::filesystem::path& file);
