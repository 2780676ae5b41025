#pragma once

#include <stdexcept>
#include <string>

// The exit statuses of ostrelctl, which scripts rely on.
constexpr int kExitDone = 0;
constexpr int kExitRefused = 1;
constexpr int kExitUsage = 2;
constexpr int kExitUnreachable = 3;

// Ends a command with a status and a one-line message; main prints the
// message and returns the status.
class CtlFailure : public std::runtime_error {
public:
    CtlFailure(int exitCode, const std::string& message) : std::runtime_error(message), m_exitCode(exitCode) {}
    int ExitCode() const { return m_exitCode; }

private:
    int m_exitCode;
};
