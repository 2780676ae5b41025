/*
 * Parses the arguments, builds one context of daemon link, password source, drive map and output
 * streams, and runs a single command. Every command but help connects to the daemon before it is
 * dispatched. A CtlFailure exits with its own code and any other standard exception with
 * kExitRefused, each after one "ostrelctl: " line on standard error.
 */
#include "ApplyCommand.h"
#include "CtlFailure.h"
#include "DenialCommands.h"
#include "ItemCommands.h"
#include "platform/DevicePath.h"

#include <iostream>
#include <span>

namespace {

int Dispatch(CtlContext& context)
{
    switch (context.arguments.command) {
    case CtlCommand::Help:
        context.out << CtlUsage();
        return kExitDone;
    case CtlCommand::Status:
        return RunStatus(context);
    case CtlCommand::List:
        return RunList(context);
    case CtlCommand::Add:
        return RunAdd(context);
    case CtlCommand::Remove:
        return RunRemove(context);
    case CtlCommand::Pause:
        return RunSetState(context, Paused);
    case CtlCommand::Resume:
        return RunSetState(context, Protected);
    case CtlCommand::PauseAll:
        // Both all-item commands share RunAll; its flag is true for resume and false for pause.
        return RunAll(context, false);
    case CtlCommand::ResumeAll:
        return RunAll(context, true);
    case CtlCommand::Passwd:
        return RunPasswd(context);
    case CtlCommand::Exit:
        return RunExit(context);
    case CtlCommand::Init:
        return RunInit(context);
    case CtlCommand::Apply:
        return RunApply(context);
    case CtlCommand::Log:
        return RunLog(context);
    }
    // Reached only for a command value outside the cases above.
    return kExitUsage;
}

} // namespace

int RunCommand(CtlContext& context)
{
    if (context.arguments.command != CtlCommand::Help) {
        // Help is handled without connecting, so it needs no daemon.
        context.link.Connect();
    }
    return Dispatch(context);
}

int main(int argc, char** argv)
{
    const CtlArguments arguments =
        ParseCtlArguments(std::span<const char* const>(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0)));
    if (!arguments.error.empty()) {
        std::cerr << "ostrelctl: " << arguments.error << "\n" << CtlUsage();
        return kExitUsage;
    }
    DaemonLink link(DeviceSocketPath());
    PasswordSource passwords(arguments.passwordFile);
    const DriveMap drives = DriveMap::Load();
    CtlContext context{arguments, link, passwords, drives, std::cout, std::cerr};
    try {
        const int status = RunCommand(context);
        std::cout.flush();
        return status;
    } catch (const CtlFailure& failure) {
        // Flushing standard output first keeps any partial output ahead of the error message when
        // both streams go to one place.
        std::cout.flush();
        std::cerr << "ostrelctl: " << failure.what() << '\n';
        return failure.ExitCode();
    } catch (const std::exception& error) {
        std::cerr << "ostrelctl: " << error.what() << '\n';
        return kExitRefused;
    }
}
