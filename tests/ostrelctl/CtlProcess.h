#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

// What one run of ostrelctl gave.
struct CtlResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs ostrelctl with the arguments, the given text on standard input (a
// pipe, so never a terminal) and OSTREL_SYSROOT set to the sysroot; gives up
// and kills it after a minute.
CtlResult RunCtl(const std::filesystem::path& sysroot, const std::vector<std::string>& arguments,
                 const std::string& input);
// The same for any program, named by its full path as the first argument.
CtlResult RunInSysroot(const std::filesystem::path& sysroot, std::vector<std::string> argumentTexts,
                       const std::string& input);

// ostrelctl left running (log --follow): its standard output is a pipe the
// test reads line by line; standard input gets the text and is closed. It is
// killed when the object goes, if still running.
class RunningCtl {
public:
    RunningCtl(const std::filesystem::path& sysroot, const std::vector<std::string>& arguments,
               const std::string& input);
    RunningCtl(const RunningCtl&) = delete;
    RunningCtl& operator=(const RunningCtl&) = delete;
    ~RunningCtl();

    pid_t Pid() const { return m_pid; }
    // The next line of its output without the newline; empty when none came.
    std::string ReadLine(std::chrono::milliseconds timeout);
    // Closes the reading end, as a pager that quits would.
    void CloseOutput();
    // Its exit status once it ended within the timeout; -1 when it was killed.
    int Wait(std::chrono::milliseconds timeout);

private:
    pid_t m_pid = -1;
    int m_outFd = -1;
    std::string m_buffer;
};
