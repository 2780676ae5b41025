#pragma once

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
