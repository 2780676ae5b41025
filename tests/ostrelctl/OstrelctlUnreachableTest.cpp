/*
 * Tests ostrelctl's command-line handling where no daemon can answer. A malformed command line
 * ends with status 2, and stderr carries an "ostrelctl: " message and the usage text. `--help`
 * ends with 0. A well-formed command against a sysroot with no daemon ends with 3 and "cannot
 * reach ostreld".
 */
#include "CtlProcess.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

// Command lines that are wrong, and a daemon that is not there: neither
// needs a daemon nor root.
TEST(OstrelctlCommandLine, UsageErrorsEndWithStatusTwo)
{
    // The cases are: no command, an unknown command, a missing operand, an extra operand, an
    // option that the command does not take, a password given on the command line, and
    // --password-file with no value.
    const std::vector<std::vector<std::string>> cases{
        {},
        {"frobnicate"},
        {"add"},
        {"list", "extra"},
        {"list", "--write"},
        {"status", "--prune"},
        {"apply"},
        {"list", "--password", "secret"}, // a password is never an argument
        {"list", "--password-file"},
    };
    for (const auto& arguments : cases) {
        // The sysroot does not exist, yet status 2 is expected, not 3, so a usage error is
        // reported ahead of any attempt to reach the daemon.
        const CtlResult result = RunCtl("/nonexistent-sysroot", arguments, "");
        EXPECT_EQ(result.status, 2) << (arguments.empty() ? "" : arguments[0]) << ": " << result.err;
        EXPECT_NE(result.err.find("ostrelctl: "), std::string::npos);
        EXPECT_NE(result.err.find("usage: ostrelctl"), std::string::npos);
    }
}

TEST(OstrelctlCommandLine, HelpIsNoError)
{
    const CtlResult result = RunCtl("/nonexistent-sysroot", {"--help"}, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out.find("Exit status"), std::string::npos);
}

TEST(OstrelctlCommandLine, ADaemonThatIsNotThereEndsWithStatusThree)
{
    // A fresh empty folder holds no daemon socket, so each command, including init and pause-all,
    // ends with 3.
    TempFolder sysroot;
    for (const std::string command : {"status", "list", "init", "pause-all"}) {
        const CtlResult result = RunCtl(sysroot.Path(), {command}, "secret\n");
        EXPECT_EQ(result.status, 3) << command;
        EXPECT_NE(result.err.find("cannot reach ostreld"), std::string::npos) << result.err;
    }
}

} // namespace
