#pragma once

#include <span>
#include <string>
#include <vector>

// The subcommands of ostrelctl.
enum class CtlCommand {
    Help, Status, List, Add, Remove, Pause, Resume, PauseAll, ResumeAll, Passwd, Exit, Init, Apply, Log
};

// The command line after the program name. Options may come before or after
// the subcommand; "--" ends them, so that a path may begin with a dash.
struct CtlArguments {
    CtlCommand command = CtlCommand::Help;
    std::vector<std::string> operands;
    bool write = false;
    bool full = false;
    bool json = false;
    bool dryRun = false;
    bool prune = false;
    bool follow = false;      // log --follow: keep printing new denials
    std::string since;        // log --since: the oldest time to show
    std::string passwordFile; // "-" reads standard input
    std::string error;        // set when the command line is wrong
};

CtlArguments ParseCtlArguments(std::span<const char* const> arguments);
std::string CtlUsage();
