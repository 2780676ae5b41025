#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

// True when the tests run under CI (CI=true). CI runs them as root with
// every tool installed, so a power or tool found missing there is a broken
// precondition rather than a developer's machine.
inline bool RunsUnderCi()
{
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string_view(ci) == "true";
}

// Every test that needs root, a capability or a tool it cannot find leaves
// through here with a message naming what is missing: skipped on a
// developer's machine, failed with the same message under CI.
#define OSTREL_SKIP_WITHOUT(why)       \
    do {                               \
        if (RunsUnderCi())             \
            FAIL() << why;             \
        else                           \
            GTEST_SKIP() << why;       \
    } while (false)
