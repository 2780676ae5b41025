#pragma once

#include "CtlArguments.h"
#include "DaemonLink.h"
#include "PasswordSource.h"
#include "platform/DriveMap.h"

#include <ostream>

// What every command works with.
struct CtlContext {
    const CtlArguments& arguments;
    DaemonLink& link;
    PasswordSource& passwords;
    const DriveMap& drives;
    std::ostream& out;
    std::ostream& err;
};

// Runs the command of the arguments; returns the exit status. Failures that
// end the whole command are thrown as CtlFailure.
int RunCommand(CtlContext& context);

// Reads the password, sends it through the daemon's check and keeps its
// scrambled form in the link.
void UnlockWithPassword(CtlContext& context);

// Collects the outcome of a command that acts on several paths, going on
// after a refusal: the worst status wins (usage over refused).
class Outcomes {
public:
    explicit Outcomes(std::ostream& err) : m_err(err) {}
    void Fail(int exitCode, const std::string& message);
    int Status() const { return m_status; }

private:
    std::ostream& m_err;
    int m_status = 0;
};
