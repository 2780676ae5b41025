#pragma once

#include "protocol/DeviceFrames.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

// Windows system error codes that Open reports.
constexpr long kErrorFileNotFound = 2;
constexpr long kErrorAccessDenied = 5;
constexpr long kErrorGenFailure = 31;

// The answer to one request: the result and the output bytes it carried.
struct DeviceAnswer {
    bool delivered = false; // false when the connection failed mid-call
    std::uint32_t result = 0;
    std::vector<std::uint8_t> output;
};

// One client connection to the device socket. Not thread-safe by itself:
// the owner keeps a request and its answer together.
class DeviceConnection {
public:
    DeviceConnection() = default;
    DeviceConnection(const DeviceConnection&) = delete;
    DeviceConnection& operator=(const DeviceConnection&) = delete;
    ~DeviceConnection();

    // Returns 0, or the Windows error code for why the device cannot be
    // opened: 2 when nobody listens there, 5 without permission.
    long Connect(const std::filesystem::path& socketPath);
    bool IsConnected() const { return m_fd >= 0; }
    // False when the daemon's end has gone (it exited or was restarted) or
    // bytes wait that no request asked for. Asked between calls only.
    bool IsAlive() const;
    // An answer longer than maxOutput drops the connection: the stream would
    // be out of step, and no code of ours answers that much.
    DeviceAnswer Transact(std::uint32_t code, std::span<const std::uint8_t> input, std::uint32_t outputLength,
                          std::uint32_t maxOutput = kMaxAnswerOutput);
    void Disconnect();

private:
    int m_fd = -1;
};

// Maps an errno value of connect() to the Windows error code it stands for.
long WindowsErrorFromErrno(int error);
