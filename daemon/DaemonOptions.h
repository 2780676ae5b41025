#pragma once

#include <filesystem>
#include <span>
#include <string>

enum class DaemonCommand { Serve, SetPassword, Lift, Help };

// The command line: "ostreld [--data DIR]" serves, "ostreld passwd
// [--data DIR]" sets the password, "ostreld lift [--data DIR]" lifts what a
// stopped daemon left set.
struct DaemonOptions {
    DaemonCommand command = DaemonCommand::Serve;
    std::filesystem::path dataFolder;
    std::string error; // set when the command line is wrong
};

// The arguments after the program name.
DaemonOptions ParseDaemonOptions(std::span<const char* const> arguments);
std::string DaemonUsage();
