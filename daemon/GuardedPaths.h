#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The paths no item may contain or lie inside, because protecting them would
// lock the daemon or the install out of their own files: the data folder,
// the socket folder, the daemon's binary, and the bin/, data/ and skins/
// folders of the install it belongs to. An install is recognised from the
// binary (it lies in a folder named "bin") and from the data folder (named
// "data", beside a "bin" or "skins" folder).
std::vector<std::string> GuardedPaths(const std::filesystem::path& dataFolder, const std::filesystem::path& socketFolder,
                                      const std::filesystem::path& binary);

// The running daemon's own binary.
std::filesystem::path OwnBinary();
