#pragma once

#include "platform/DeviceConnection.h"
#include "platform/Sleeper.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// "Cannot load VxD,error=00000002\n" for error code 2.
std::string FormatOpenError(long errorCode);

// The program's one connection to the protection daemon. Each call keeps its
// request and answer together, so the user-interface thread and the release
// worker can share the channel.
class DriverChannel {
public:
    explicit DriverChannel(Sleeper& sleeper = RealSleeper());
    DriverChannel(Sleeper& sleeper, std::filesystem::path socketPath);

    // Returns 0, or the system error code when the device cannot be opened.
    long Open();
    bool IsOpen() const;

    // Waits, one query and one second at a time, until the daemon reports a
    // state; asks it to build its list when it needs one (calling
    // onInitListFailed when that fails) and hands it the start-up link path.
    void Handshake(const std::function<void()>& onInitListFailed);

    // Sends text and its NUL. IOCTL_INIT_LIST goes without any input.
    bool Send(std::uint32_t code, std::string_view text);
    // Sends a buffer of fixed length (the 63-byte change-password buffer).
    bool SendFixed(std::uint32_t code, std::span<const std::uint8_t> buffer);

    // One of the daemon's own queries, whose answer may be long: the output
    // bytes, or none when the daemon refused or the connection failed.
    std::optional<std::vector<std::uint8_t>> Query(std::uint32_t code, std::span<const std::uint8_t> input);

    void Close();

private:
    DeviceAnswer Call(std::uint32_t code, std::span<const std::uint8_t> input, std::uint32_t outputLength,
                      std::uint32_t maxOutput = kMaxAnswerOutput);
    std::uint32_t QueryState();

    Sleeper& m_sleeper;
    std::filesystem::path m_socketPath;
    mutable std::mutex m_mutex;
    DeviceConnection m_connection;
};
