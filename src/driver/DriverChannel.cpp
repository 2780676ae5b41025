#include "driver/DriverChannel.h"

#include "platform/DevicePath.h"
#include "platform/SpecialFolders.h"
#include "protocol/ControlCodes.h"
#include "protocol/DeviceFrames.h"
#include "protocol/QueryAnswers.h"

#include <cstdio>
#include <vector>

namespace {

constexpr unsigned kHandshakePollMs = 1000;

} // namespace

std::string FormatOpenError(long errorCode)
{
    char text[64];
    std::snprintf(text, sizeof(text), "Cannot load VxD,error=%08ld\n", errorCode);
    return text;
}

DriverChannel::DriverChannel(Sleeper& sleeper) : DriverChannel(sleeper, DeviceSocketPath()) {}

DriverChannel::DriverChannel(Sleeper& sleeper, std::filesystem::path socketPath)
    : m_sleeper(sleeper), m_socketPath(std::move(socketPath))
{
}

long DriverChannel::Open()
{
    std::lock_guard lock(m_mutex);
    return m_connection.Connect(m_socketPath);
}

bool DriverChannel::IsOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_connection.IsConnected();
}

void DriverChannel::Handshake(const std::function<void()>& onInitListFailed)
{
    std::uint32_t state = kStateStarting;
    do {
        state = QueryState();
        m_sleeper.SleepMs(kHandshakePollMs);
    } while (state == kStateStarting);

    if (state == kStateNeedsList && !Send(IOCTL_INIT_LIST, {}) && onInitListFailed)
        onInitListFailed();
    Send(IOCTL_SET_STARTUP_LINK, StartupLinkPath());
}

bool DriverChannel::Send(std::uint32_t code, std::string_view text)
{
    if (code == IOCTL_INIT_LIST)
        return Call(code, {}, 0).result != 0;
    std::vector<std::uint8_t> input(text.begin(), text.end());
    input.push_back(0);
    return Call(code, input, 0).result != 0;
}

bool DriverChannel::SendFixed(std::uint32_t code, std::span<const std::uint8_t> buffer)
{
    return Call(code, buffer, 0).result != 0;
}

std::optional<std::vector<std::uint8_t>> DriverChannel::Query(std::uint32_t code, std::span<const std::uint8_t> input)
{
    DeviceAnswer answer = Call(code, input, kMaxQueryAnswerOutput, kMaxQueryAnswerOutput);
    if (answer.result == 0)
        return std::nullopt;
    return std::move(answer.output);
}

void DriverChannel::Close()
{
    std::lock_guard lock(m_mutex);
    m_connection.Disconnect();
}

DeviceAnswer DriverChannel::Call(std::uint32_t code, std::span<const std::uint8_t> input, std::uint32_t outputLength,
                                 std::uint32_t maxOutput)
{
    std::lock_guard lock(m_mutex);
    return m_connection.Transact(code, input, outputLength, maxOutput);
}

std::uint32_t DriverChannel::QueryState()
{
    // The daemon writes the 4-byte state although the size passed is 0.
    const DeviceAnswer answer = Call(IOCTL_GET_STATE, {}, 0);
    if (answer.output.size() < 4)
        return kStateStarting;
    return ReadU32(answer.output.data());
}
