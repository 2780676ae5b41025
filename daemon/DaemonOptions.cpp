/*
 * Turns the arguments after the program name into a DaemonOptions: an optional leading command
 * word, then flags, with the data folder defaulting to DataFolder::DefaultPath(). DaemonUsage
 * gives the matching help text. Parsing stops at the first argument it does not know and leaves
 * the reason in error.
 */
#include "daemon/DaemonOptions.h"

#include "daemon/DataFolder.h"

#include <string_view>

DaemonOptions ParseDaemonOptions(std::span<const char* const> arguments)
{
    DaemonOptions options;
    options.dataFolder = DataFolder::DefaultPath();
    // "passwd" and "lift" count only as the very first argument; anywhere else they are
    // unexpected, so "ostreld --data DIR passwd" fails.
    std::size_t i = 0;
    if (i < arguments.size() && std::string_view(arguments[i]) == "passwd") {
        options.command = DaemonCommand::SetPassword;
        ++i;
    } else if (i < arguments.size() && std::string_view(arguments[i]) == "lift") {
        options.command = DaemonCommand::Lift;
        ++i;
    }
    for (; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            // Parsing goes on after help, so a later bad argument still sets error; help also
            // replaces a passwd or lift command given before it.
            options.command = DaemonCommand::Help;
        } else if (argument == "--data" && i + 1 < arguments.size() && *arguments[i + 1] != '\0') {
            options.dataFolder = arguments[++i];
        } else if (argument.starts_with("--data=") && argument.size() > 7) {
            options.dataFolder = std::string(argument.substr(7));
        } else {
            // Returning at once makes the first bad argument the one reported.
            options.error = "unexpected argument \"" + std::string(argument) + "\"";
            return options;
        }
    }
    return options;
}

std::string DaemonUsage()
{
    return "usage: ostreld [--data DIR]          serve the protection device in the foreground\n"
           "       ostreld passwd [--data DIR]   set the password (from the terminal, or one line of\n"
           "                                     standard input)\n"
           "       ostreld lift [--data DIR]     with the daemon stopped, lift everything it set (for\n"
           "                                     package removal; the items stay in its store)\n"
           "DIR defaults to " +
           DataFolder::DefaultPath().string() + "\n";
}
