#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A bare client of the device socket that can also send malformed frames.
class DeviceClient {
public:
    struct Answer {
        bool delivered = false;
        std::uint32_t result = 0;
        std::vector<std::uint8_t> output;
    };

    DeviceClient() = default;
    DeviceClient(const DeviceClient&) = delete;
    DeviceClient& operator=(const DeviceClient&) = delete;
    ~DeviceClient();

    bool Connect(const std::filesystem::path& socketPath);
    void Close();

    Answer Call(std::uint32_t code, std::span<const std::uint8_t> input, std::uint32_t outputLength);
    // A text and its NUL, as the program sends records and passwords.
    bool SendText(std::uint32_t code, std::string_view text);
    bool SendRaw(std::span<const std::uint8_t> bytes);
    Answer ReadAnswer();
    // True when the daemon closes the connection within the limit (nothing
    // may arrive first).
    bool WaitForClose(std::chrono::milliseconds limit);

private:
    int m_fd = -1;
};

std::vector<std::uint8_t> TextWithNul(std::string_view text);
