#pragma once

#include "platform/UniqueFd.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

// A datagram socket standing in for the service manager's NOTIFY_SOCKET: it
// receives what the daemon notifies.
class NotifyListener {
public:
    explicit NotifyListener(std::filesystem::path path);
    ~NotifyListener();

    const std::filesystem::path& Path() const { return m_path; }
    // The next message, or none when nothing came within `wait`.
    std::optional<std::string> Next(std::chrono::milliseconds wait);
    // How many messages equal to `message` come within `wait` (others are dropped).
    int Count(const std::string& message, std::chrono::milliseconds wait);

private:
    std::filesystem::path m_path;
    UniqueFd m_fd;
};
