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

// What became of one call to the daemon.
enum class DaemonReply {
    Accepted,     // the daemon answered with success
    Refused,      // the daemon answered with failure
    NotDelivered, // no daemon took it: none is running, or it went away mid-call
};

// The program's one connection to the protection daemon. Each call keeps its
// request and answer together, so the user-interface thread and the release
// worker can share the channel. Once opened, a call that finds the
// connection gone (the daemon exited or was restarted) connects once more
// before it is sent; when that fails too the call is not delivered.
class DriverChannel {
public:
    // Runs one exchange (or the handshake's wait) and returns when it is
    // done. The window hands in one that keeps its own thread responsive.
    using CallRunner = std::function<void(const std::function<void()>& exchange)>;

    explicit DriverChannel(Sleeper& sleeper = RealSleeper());
    DriverChannel(Sleeper& sleeper, std::filesystem::path socketPath);

    // Returns 0, or the system error code when the device cannot be opened.
    long Open();
    bool IsOpen() const;
    void SetCallRunner(CallRunner runner);

    // Waits, one query and one second at a time, until the daemon reports a
    // state; asks it to build its list when it needs one (calling
    // onInitListFailed when that fails) and hands it the start-up link path.
    // False when the daemon went away (or answered no state) on the way.
    bool Handshake(const std::function<void()>& onInitListFailed);

    // Sends text and its NUL. IOCTL_INIT_LIST goes without any input.
    DaemonReply Submit(std::uint32_t code, std::string_view text);
    // Sends a buffer of fixed length (the 63-byte change-password buffer).
    DaemonReply SubmitFixed(std::uint32_t code, std::span<const std::uint8_t> buffer);
    // The same, for callers to whom a refusal and a lost daemon are alike.
    bool Send(std::uint32_t code, std::string_view text) { return Submit(code, text) == DaemonReply::Accepted; }
    bool SendFixed(std::uint32_t code, std::span<const std::uint8_t> buffer)
    {
        return SubmitFixed(code, buffer) == DaemonReply::Accepted;
    }

    // One of the daemon's own queries, whose answer may be long: the output
    // bytes, or none when the daemon refused or the connection failed.
    std::optional<std::vector<std::uint8_t>> Query(std::uint32_t code, std::span<const std::uint8_t> input);

    void Close();

private:
    DeviceAnswer Call(std::uint32_t code, std::span<const std::uint8_t> input, std::uint32_t outputLength,
                      std::uint32_t maxOutput = kMaxAnswerOutput);
    DeviceAnswer Exchange(std::uint32_t code, std::span<const std::uint8_t> input, std::uint32_t outputLength,
                          std::uint32_t maxOutput);
    void Run(const std::function<void()>& work);
    // The daemon's state; none when the call was not delivered or carried
    // no state.
    std::optional<std::uint32_t> QueryState();

    Sleeper& m_sleeper;
    std::filesystem::path m_socketPath;
    CallRunner m_runner;
    mutable std::mutex m_mutex;
    DeviceConnection m_connection;
    // Set by Open, cleared by Close: only an opened channel connects again.
    bool m_bOpened = false;
};
