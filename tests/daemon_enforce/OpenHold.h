#pragma once

#include "platform/UniqueFd.h"

#include <chrono>
#include <filesystem>
#include <vector>

// Holds every open of one file by another process until Release: a fanotify
// permission mark of the test's own, so that a test can stop the daemon at a
// known point of its walk. Whatever happens, the destructor answers what it
// holds and closes the group, and the kernel then lets every open through.
class OpenHold {
public:
    explicit OpenHold(const std::filesystem::path& file);
    OpenHold(const OpenHold&) = delete;
    OpenHold& operator=(const OpenHold&) = delete;
    ~OpenHold();

    bool Ready() const { return m_group.Valid(); }
    // True once an open of the file is held.
    bool WaitForOpen(std::chrono::milliseconds timeout);
    // Lets the held opens, and any later one, through.
    void Release();

private:
    UniqueFd m_group;
    std::vector<int> m_held;
};
