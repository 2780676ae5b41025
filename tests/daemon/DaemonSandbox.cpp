/*
 * Sets up a throwaway root for ostreld tests. It holds a sysroot whose dosdevices folder maps c:
 * and d: to drive folders, and when the tests run as root drive D sits on a loop-mounted ext4
 * image. Spawn forks and execs ostreld or its passwd command with the sandbox's environment, and
 * appends the child's stderr to the log file. Start then polls the socket until the daemon reports
 * ready, while Stop and Kill end it with SIGTERM or SIGKILL and reap it. m_pid holds the running
 * daemon and is set to -1 after Kill, Stop or a failed start. The destructor kills the daemon
 * first, then clears flags, unmounts and removes the whole tree.
 */
#include "DaemonSandbox.h"

#include "DeviceClient.h"
#include "protocol/ControlCodes.h"
#include "support/ImmutableTree.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

// Returns pointers into the strings, ending with a null, in the form execve takes. They stay valid
// only while texts lives unchanged, which is why Spawn keeps its own copies.
std::vector<char*> PointersTo(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (auto& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

std::filesystem::path MakeTemporaryRoot()
{
    // mkdtemp replaces the trailing XXXXXX in place with a unique name and creates the folder, so
    // pattern ends up naming it.
    std::string pattern = (std::filesystem::temp_directory_path() / "ostreld-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a temporary folder");
    return pattern;
}

} // namespace

DaemonSandbox::DaemonSandbox() : m_root(MakeTemporaryRoot())
{
    const auto dosdevices = Sysroot() / "etc/ostrel/dosdevices";
    std::filesystem::create_directories(dosdevices);
    std::filesystem::create_directories(DriveC());
    std::filesystem::create_directories(DriveD());
    std::filesystem::create_symlink(DriveC(), dosdevices / "c:");
    std::filesystem::create_symlink(DriveD(), dosdevices / "d:");
    // Mounting needs root, and without it DriveD stays a plain folder.
    if (::geteuid() == 0)
        MountDriveD();
}

DaemonSandbox::~DaemonSandbox()
{
    ClearEverything();
}

void DaemonSandbox::MountDriveD()
{
    const auto image = m_root / "drive_d.ext4";
    // && stops at the first failing step, so m_driveDMounted is true only if the 16 MB image was
    // made, formatted and mounted.
    m_driveDMounted = RunQuietly({"truncate", "-s", "16M", image.string()}) == 0 &&
                      RunQuietly({"mkfs.ext4", "-q", "-F", image.string()}) == 0 &&
                      RunQuietly({"mount", "-o", "loop", image.string(), DriveD().string()}) == 0;
}

void DaemonSandbox::MapDrive(char letter, const std::filesystem::path& root) const
{
    const auto link = Sysroot() / "etc/ostrel/dosdevices" / (std::string(1, letter) + ":");
    // The old link is removed first because create_symlink fails when the name already exists.
    std::filesystem::remove(link);
    std::filesystem::create_symlink(root, link);
}

// The daemon goes first, so that its marks go with it; then every flag it
// left, then the image.
void DaemonSandbox::ClearEverything()
{
    Kill();
    if (m_driveDMounted) {
        ClearImmutableTree(DriveD());
        // If the mount is busy, a lazy detach is used so it still leaves the tree.
        if (::umount2(DriveD().c_str(), 0) != 0)
            ::umount2(DriveD().c_str(), MNT_DETACH);
        m_driveDMounted = false;
    }
    ClearImmutableTree(m_root);
    std::error_code error;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(m_root, error);
}

// 0711 lets other users pass through the root to known paths without listing it, while the sysroot
// and its run folder are opened for reading as well.
void DaemonSandbox::OpenToEveryUser() const
{
    ::chmod(m_root.c_str(), 0711);
    ::chmod(Sysroot().c_str(), 0755);
    ::chmod((Sysroot() / "run").c_str(), 0755);
}

int DaemonSandbox::SetPassword(const std::string& text)
{
    int pipeFds[2];
    // O_CLOEXEC keeps both ends out of the exec'd program. The dup2 in Spawn gives the child the
    // read end as stdin, and the duplicated stdin does not carry the flag.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot create a pipe");
    const pid_t pid = Spawn({OSTRELD_PATH, "passwd", "--data", DataFolder().string()}, pipeFds[0]);
    ::close(pipeFds[0]);
    const std::string line = text + "\n";
    // The password goes as one newline-ended line. Closing the write end right after gives passwd
    // end-of-file.
    const bool written = ::write(pipeFds[1], line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::close(pipeFds[1]);
    const int status = WaitForExit(pid, std::chrono::seconds(20));
    // A short write returns -1 even if passwd exited with 0.
    return written ? status : -1;
}

void DaemonSandbox::Start(std::chrono::seconds timeout)
{
    Kill();
    // Any earlier daemon is killed first, and the new one gets no stdin.
    m_pid = Spawn({OSTRELD_PATH, "--data", DataFolder().string()}, -1);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // A child that has already exited is reaped here, and the start fails with its log.
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            throw std::runtime_error("ostreld ended at start:\n" + LogText());
        }
        DeviceClient client;
        if (client.Connect(SocketPath())) {
            const auto state = client.Call(IOCTL_GET_STATE, {}, 0);
            // Ready means a delivered GET_STATE answer of 4 bytes whose first byte is kStateReady.
            // A failed connect or any other state waits 20 ms and tries again.
            if (state.delivered && state.output.size() == 4 && state.output[0] == kStateReady)
                return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // On timeout the daemon is killed before the throw, so it is not left running.
    Kill();
    throw std::runtime_error("ostreld did not become ready:\n" + LogText());
}

int DaemonSandbox::RunExpectingExit(const std::string& dataFolder)
{
    const pid_t pid = Spawn({OSTRELD_PATH, "--data", dataFolder}, -1);
    return WaitForExit(pid, std::chrono::seconds(20));
}

void DaemonSandbox::Kill()
{
    // With no daemon running there is nothing to do, so Kill can be called again, as Start and the
    // destructor do.
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGKILL);
    int status = 0;
    // Reaps the child, retrying when a signal interrupts the wait, so no zombie stays behind.
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
}

int DaemonSandbox::Stop()
{
    // Returns -1 when no daemon is running, and otherwise the status WaitForExit reports after
    // SIGTERM.
    if (m_pid <= 0)
        return -1;
    ::kill(m_pid, SIGTERM);
    const int status = WaitForExit(m_pid, std::chrono::seconds(20));
    m_pid = -1;
    return status;
}

std::string DaemonSandbox::LogText() const
{
    return ReadTestFile(LogFile());
}

pid_t DaemonSandbox::Spawn(const std::vector<std::string>& arguments, int stdinFd)
{
    // Copies because PointersTo needs writable strings that stay alive until execve.
    std::vector<std::string> argumentTexts = arguments;
    std::vector<std::string> environmentTexts = Environment();
    auto argv = PointersTo(argumentTexts);
    auto envp = PointersTo(environmentTexts);
    // Appending keeps the output of every run in one log. O_CLOEXEC stops this descriptor from
    // passing through exec, so only its copy on stderr does.
    const int logFd = ::open(LogFile().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    // Taken before fork so the child can tell whether its parent died before the death signal was
    // set.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The daemon must not outlive a test that crashed or timed out.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        // Without a given descriptor, stdin is closed instead of inherited.
        if (stdinFd >= 0)
            ::dup2(stdinFd, STDIN_FILENO);
        else
            ::close(STDIN_FILENO);
        if (logFd >= 0)
            ::dup2(logFd, STDERR_FILENO);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    // The parent's copy is closed whether or not the fork succeeded.
    if (logFd >= 0)
        ::close(logFd);
    if (pid < 0)
        throw std::runtime_error("cannot fork");
    return pid;
}

std::vector<std::string> DaemonSandbox::Environment() const
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        // Inherited values for these two are dropped, so only the sandbox's own values, added
        // below, are seen.
        if (!text.starts_with("OSTREL_SYSROOT=") && !text.starts_with("NOTIFY_SOCKET="))
            environment.push_back(text);
    }
    environment.push_back("OSTREL_SYSROOT=" + Sysroot().string());
    // Extra entries from AddEnvironment come last.
    environment.insert(environment.end(), m_extraEnvironment.begin(), m_extraEnvironment.end());
    return environment;
}

void WriteTestFile(const std::filesystem::path& file, const std::string& bytes)
{
    // Missing parent folders are created, and an existing file is replaced.
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// Returns the file's bytes unchanged, and a file that cannot be opened reads as empty.
std::string ReadTestFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

