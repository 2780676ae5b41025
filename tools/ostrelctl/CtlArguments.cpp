/*
 * Parses the ostrelctl command line in two passes. The first pass walks the words once: it takes
 * --password-file and --since with their values, collects every other dash word as an option,
 * takes the first plain word as the command and the rest as operands. The second pass, once the
 * command is known, checks each collected option against what that command accepts, sets its flag
 * and checks the operand count. Errors come back in CtlArguments::error rather than as exceptions.
 */
#include "CtlArguments.h"

#include <array>
#include <string_view>
#include <utility>

namespace {

struct CommandName {
    std::string_view name;
    CtlCommand command;
    std::size_t operands; // how many operands it takes; kAnyOperands for one or more
};

// Any number above what a command really takes would do; CheckOperands compares against it
// exactly, not as a limit.
constexpr std::size_t kAnyOperands = 99;

// FindCommand scans this list linearly, so if a name appeared twice the first entry would win.
constexpr std::array kCommands{
    CommandName{"help", CtlCommand::Help, 0},           CommandName{"status", CtlCommand::Status, 0},
    CommandName{"list", CtlCommand::List, 0},           CommandName{"add", CtlCommand::Add, kAnyOperands},
    CommandName{"remove", CtlCommand::Remove, kAnyOperands}, CommandName{"pause", CtlCommand::Pause, kAnyOperands},
    CommandName{"resume", CtlCommand::Resume, kAnyOperands}, CommandName{"pause-all", CtlCommand::PauseAll, 0},
    CommandName{"resume-all", CtlCommand::ResumeAll, 0}, CommandName{"passwd", CtlCommand::Passwd, 0},
    CommandName{"exit", CtlCommand::Exit, 0},           CommandName{"init", CtlCommand::Init, 0},
    CommandName{"apply", CtlCommand::Apply, 1},         CommandName{"log", CtlCommand::Log, 0},
};

const CommandName* FindCommand(std::string_view name)
{
    for (const CommandName& entry : kCommands) {
        if (entry.name == name)
            return &entry;
    }
    return nullptr;
}

// The options each command accepts, beyond --password-file.
bool Accepts(CtlCommand command, std::string_view option)
{
    // --write and --full belong only to the four commands that act on items.
    const bool itemCommand = command == CtlCommand::Add || command == CtlCommand::Remove ||
                             command == CtlCommand::Pause || command == CtlCommand::Resume;
    if (option == "--write" || option == "--full")
        return itemCommand;
    if (option == "--json")
        return command == CtlCommand::List || command == CtlCommand::Status || command == CtlCommand::Log;
    if (option == "--since" || option == "--follow")
        return command == CtlCommand::Log;
    if (option == "--dry-run" || option == "--prune")
        return command == CtlCommand::Apply;
    // Any other option, including a misspelled one, is refused here, and ParseCtlArguments reports
    // it as an unknown option.
    return false;
}

void SetFlag(CtlArguments& parsed, std::string_view option)
{
    // Only options that Accepts let through reach here; --since already has its value stored and
    // sets nothing here.
    if (option == "--write")
        parsed.write = true;
    else if (option == "--full")
        parsed.full = true;
    else if (option == "--json")
        parsed.json = true;
    else if (option == "--dry-run")
        parsed.dryRun = true;
    else if (option == "--prune")
        parsed.prune = true;
    else if (option == "--follow")
        parsed.follow = true;
}

std::string CheckOperands(const CommandName& command, std::size_t count)
{
    // For a kAnyOperands command, zero is the only wrong count; other commands need an exact
    // match, so apply given two files gets "apply: takes one file".
    if (command.operands == kAnyOperands)
        return count == 0 ? std::string(command.name) + ": give at least one path" : "";
    if (count != command.operands)
        return std::string(command.name) + (command.operands == 0 ? ": takes no operand" : ": takes one file");
    return "";
}

CtlArguments Wrong(std::string error)
{
    CtlArguments parsed;
    parsed.error = std::move(error);
    return parsed;
}

} // namespace

CtlArguments ParseCtlArguments(std::span<const char* const> arguments)
{
    CtlArguments parsed;
    const CommandName* command = nullptr;
    std::vector<std::string_view> options;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        // After "--", every word, dashed or not, becomes the command name or an operand.
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && argument == "--password-file") {
            // An empty next word counts as missing, so an empty file name is an error rather than
            // a value.
            if (i + 1 >= arguments.size() || *arguments[i + 1] == '\0')
                return Wrong("--password-file needs a file name (or - for standard input)");
            parsed.passwordFile = arguments[++i];
        } else if (!optionsEnded && argument.starts_with("--password-file=") && argument.size() > 16) {
            parsed.passwordFile = std::string(argument.substr(16));
        } else if (!optionsEnded && argument == "--since") {
            if (i + 1 >= arguments.size() || *arguments[i + 1] == '\0')
                return Wrong("--since needs a time (15m, 2h, 7d, 2026-12-13 08:30 or @SECONDS)");
            parsed.since = arguments[++i];
            options.push_back(argument);
        } else if (!optionsEnded && argument.starts_with("--since=") && argument.size() > 8) {
            parsed.since = std::string(argument.substr(8));
            // The inline form is recorded as plain --since so that Accepts can match it.
            options.push_back("--since");
        } else if (!optionsEnded && (argument == "-h" || argument == "--help")) {
            // Help returns a default CtlArguments at once, whose command is Help with no error,
            // and ignores every later word.
            return {};
        } else if (!optionsEnded && argument.starts_with("-") && argument != "-") {
            options.push_back(argument);
        } else if (command == nullptr) {
            // The first plain word is the command; options seen before it are kept and checked
            // once the command is known.
            command = FindCommand(argument);
            if (command == nullptr)
                return Wrong("unknown command \"" + std::string(argument) + "\"");
        } else {
            parsed.operands.emplace_back(argument);
        }
    }
    if (command == nullptr)
        return Wrong("no command given");
    parsed.command = command->command;
    // Options are checked in the order given, and the first one the command does not take ends
    // parsing.
    for (std::string_view option : options) {
        if (!Accepts(parsed.command, option))
            return Wrong(std::string(command->name) + ": unknown option " + std::string(option));
        SetFlag(parsed, option);
    }
    // An empty string here means the command line is correct.
    parsed.error = CheckOperands(*command, parsed.operands.size());
    return parsed;
}

std::string CtlUsage()
{
    return "usage: ostrelctl COMMAND [OPTIONS] [PATH...]\n"
           "  status [--json]                  daemon state, item, paused, denial and tampering counts\n"
           "  list [--json]                    every item: category, state, host path\n"
           "  add [--write] [--full] PATH...   protect a folder, file or drive (write when neither is given)\n"
           "  remove [--write|--full] PATH...  drop items\n"
           "  pause [--write|--full] PATH...   lift an item's protection, keeping it listed\n"
           "  resume [--write|--full] PATH...  protect a paused item again\n"
           "  pause-all | resume-all           every item at once\n"
           "  passwd                           change the password\n"
           "  exit                             lift every protection (the list is built again by init)\n"
           "  init                             build the list again and protect every item\n"
           "  apply [--dry-run] [--prune] FILE make the items equal to a policy file\n"
           "  log [--json] [--since TIME] [--follow]\n"
           "                                   the recorded denied opens and execs and tamperings with\n"
           "                                   write-protected items, oldest first;\n"
           "                                   TIME is 15m, 2h, 7d, 2026-12-13[ 08:30[:15]] or @SECONDS;\n"
           "                                   --follow then prints new ones as they come (one JSON\n"
           "                                   object a line with --json) until interrupted\n"
           "PATH is a host path (/srv/data/) or a Windows-form one (C:\\DATA\\, D for a drive).\n"
           "The password is read from the terminal without echo, from standard input when that is\n"
           "not a terminal, or from the first line of --password-file FILE (- for standard input).\n"
           "Exit status: 0 done, 1 refused, 2 usage, 3 daemon not reachable.\n";
}
