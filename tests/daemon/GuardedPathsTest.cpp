// The paths the daemon never lets an item contain or lie inside.
#include "daemon/GuardedPaths.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

namespace fs = std::filesystem;

bool Holds(const std::vector<std::string>& guarded, const fs::path& path)
{
    // Compares whole path strings, so a trailing slash or any other spelling does not match.
    return std::find(guarded.begin(), guarded.end(), path.string()) != guarded.end();
}

TEST(GuardedPathsTest, DataAndSocketFoldersAndTheBinaryAreAlwaysGuarded)
{
    // The data folder's trailing slash is dropped, and the three paths come back in the order
    // given.
    const auto guarded = GuardedPaths("/var/lib/ostrel/", "/run/ostrel", "/usr/sbin/ostreld");
    EXPECT_EQ(guarded, (std::vector<std::string>{"/var/lib/ostrel", "/run/ostrel", "/usr/sbin/ostreld"}));
}

TEST(GuardedPathsTest, AnInstallIsRecognisedFromItsBinFolderOrItsDataFolder)
{
    TempFolder install;
    // The bin and skins folders make the temporary folder an install; its data folder need not
    // exist to be guarded.
    fs::create_directories(install / "bin");
    fs::create_directories(install / "skins/base");
    const fs::path root = install.Path();

    const auto fromBinary = GuardedPaths("/var/lib/ostrel", "/run/ostrel", root / "bin/ostreld");
    for (const char* folder : {"bin", "data", "skins"})
        EXPECT_TRUE(Holds(fromBinary, root / folder)) << folder;

    // The data folder is named with a trailing slash, and its parent is still recognised as the
    // install.
    const auto fromData = GuardedPaths(root / "data/", "/run/ostrel", "/usr/sbin/ostreld");
    for (const char* folder : {"bin", "data", "skins"})
        EXPECT_TRUE(Holds(fromData, root / folder)) << folder;

    // A folder named "data" with no install beside it guards only itself.
    TempFolder plain;
    // This folder has no bin or skins beside data, so no sibling folder is added.
    const auto alone = GuardedPaths(plain / "data", "/run/ostrel", "/usr/sbin/ostreld");
    EXPECT_FALSE(Holds(alone, plain / "skins"));
    EXPECT_FALSE(Holds(alone, plain / "bin"));
}

} // namespace
