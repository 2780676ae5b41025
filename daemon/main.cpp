/*
 * Entry point of the daemon program. It parses the arguments, then prints usage and exits with 2
 * on an error, or with 0 for help. Next it initialises libsodium, narrows the umask, and runs the
 * password, lift or daemon command against the data folder.
 */
#include "daemon/DaemonOptions.h"
#include "daemon/DaemonRunner.h"
#include "daemon/DataFolder.h"
#include "daemon/LiftCommand.h"
#include "daemon/PasswordCommand.h"

#include <sodium.h>

#include <iostream>
#include <span>
#include <sys/stat.h>

int main(int argc, char** argv)
{
    const DaemonOptions options =
        ParseDaemonOptions(std::span<const char* const>(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0)));
    if (!options.error.empty()) {
        std::cerr << "ostreld: " << options.error << "\n" << DaemonUsage();
        return 2;
    }
    if (options.command == DaemonCommand::Help) {
        std::cout << DaemonUsage();
        return 0;
    }
    // sodium_init returns a negative value only on failure; a value of 1 (already initialised) is
    // accepted.
    if (sodium_init() < 0) {
        std::cerr << "ostreld: libsodium cannot be initialised\n";
        return 1;
    }
    // Nothing the daemon makes may be writable by others; modes that must be
    // wider (list files, socket) are set explicitly.
    ::umask(022);
    const DataFolder folder(options.dataFolder);
    if (options.command == DaemonCommand::SetPassword)
        return RunPasswordCommand(folder);
    if (options.command == DaemonCommand::Lift)
        return RunLiftCommand(folder);
    return RunDaemon(folder);
}
