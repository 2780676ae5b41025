/*
 * Talks to the protection daemon over one socket connection guarded by a mutex. Open connects and
 * marks the channel opened, and Close clears that mark. Every request goes through Run, which uses
 * the window's runner or runs inline, and then into Exchange. Exchange reconnects a dead
 * connection only while the channel is opened. ReplyOf sorts answers into accepted, refused or not
 * delivered. Handshake is meant to follow Open: it polls the state, asks for the list when needed,
 * and then sends the start-up link path.
 */
#include "driver/DriverChannel.h"

#include "platform/DevicePath.h"
#include "platform/SpecialFolders.h"
#include "protocol/ControlCodes.h"
#include "protocol/DeviceFrames.h"
#include "protocol/QueryAnswers.h"

#include <cstdio>
#include <vector>

namespace {

// The pause between state queries while the daemon reports kStateStarting.
constexpr unsigned kHandshakePollMs = 1000;

} // namespace

std::string FormatOpenError(long errorCode)
{
    // %08ld zero-pads to eight characters, so 5 gives "Cannot load VxD,error=00000005\n" and -1
    // gives "-0000001".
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
    const long error = m_connection.Connect(m_socketPath);
    // Only a successful connect marks the channel opened; after a failed Open, Exchange never
    // tries to reconnect.
    m_bOpened = error == 0;
    return error;
}

void DriverChannel::SetCallRunner(CallRunner runner)
{
    m_runner = std::move(runner);
}

bool DriverChannel::IsOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_connection.IsConnected();
}

bool DriverChannel::Handshake(const std::function<void()>& onInitListFailed)
{
    std::optional<std::uint32_t> state;
    // The sleep follows every delivered query, including the one that ends the wait, and it runs
    // through the runner so the window stays responsive.
    do {
        state = QueryState();
        if (!state)
            return false;
        Run([this] { m_sleeper.SleepMs(kHandshakePollMs); });
    } while (*state == kStateStarting);

    // A refused list build only calls onInitListFailed and the link is still sent; only a call
    // that is not delivered makes the handshake return false.
    if (*state == kStateNeedsList) {
        const DaemonReply built = Submit(IOCTL_INIT_LIST, {});
        if (built == DaemonReply::NotDelivered)
            return false;
        if (built == DaemonReply::Refused && onInitListFailed)
            onInitListFailed();
    }
    return Submit(IOCTL_SET_STARTUP_LINK, StartupLinkPath()) != DaemonReply::NotDelivered;
}

namespace {

DaemonReply ReplyOf(const DeviceAnswer& answer)
{
    if (!answer.delivered)
        return DaemonReply::NotDelivered;
    return answer.result != 0 ? DaemonReply::Accepted : DaemonReply::Refused;
}

} // namespace

DaemonReply DriverChannel::Submit(std::uint32_t code, std::string_view text)
{
    // IOCTL_INIT_LIST sends an empty input and ignores the text; every other code sends the text
    // plus a NUL, so "abc" goes as four bytes.
    if (code == IOCTL_INIT_LIST)
        return ReplyOf(Call(code, {}, 0));
    std::vector<std::uint8_t> input(text.begin(), text.end());
    input.push_back(0);
    return ReplyOf(Call(code, input, 0));
}

DaemonReply DriverChannel::SubmitFixed(std::uint32_t code, std::span<const std::uint8_t> buffer)
{
    return ReplyOf(Call(code, buffer, 0));
}

std::optional<std::vector<std::uint8_t>> DriverChannel::Query(std::uint32_t code, std::span<const std::uint8_t> input)
{
    // Both lengths are kMaxQueryAnswerOutput here, whereas other requests use Call's default
    // maximum.
    DeviceAnswer answer = Call(code, input, kMaxQueryAnswerOutput, kMaxQueryAnswerOutput);
    // Only a zero result means no answer; otherwise the output comes back as received.
    if (answer.result == 0)
        return std::nullopt;
    return std::move(answer.output);
}

void DriverChannel::Close()
{
    std::lock_guard lock(m_mutex);
    // The flag is cleared under the lock before disconnecting, so no later call can reconnect.
    m_bOpened = false;
    m_connection.Disconnect();
}

void DriverChannel::Run(const std::function<void()>& work)
{
    // With no runner, the work blocks the calling thread.
    if (m_runner)
        m_runner(work);
    else
        work();
}

DeviceAnswer DriverChannel::Call(std::uint32_t code, std::span<const std::uint8_t> input, std::uint32_t outputLength,
                                 std::uint32_t maxOutput)
{
    DeviceAnswer answer;
    // The mutex is taken inside Exchange, not around the runner, so no lock is held while the
    // runner waits.
    Run([&] { answer = Exchange(code, input, outputLength, maxOutput); });
    return answer;
}

DeviceAnswer DriverChannel::Exchange(std::uint32_t code, std::span<const std::uint8_t> input,
                                     std::uint32_t outputLength, std::uint32_t maxOutput)
{
    std::lock_guard lock(m_mutex);
    // A channel that is closed or was never opened returns a default answer without touching the
    // connection.
    if (!m_bOpened)
        return {};
    // Only a dead connection is replaced, before anything is written: a call
    // that broke mid-way is never sent twice, as the daemon may have acted.
    if (!m_connection.IsAlive() && m_connection.Connect(m_socketPath) != 0)
        return {};
    return m_connection.Transact(code, input, outputLength, maxOutput);
}

std::optional<std::uint32_t> DriverChannel::QueryState()
{
    // The daemon writes the 4-byte state although the size passed is 0.
    const DeviceAnswer answer = Call(IOCTL_GET_STATE, {}, 0);
    // An undelivered call and output shorter than four bytes both count as no state.
    if (!answer.delivered || answer.output.size() < 4)
        return std::nullopt;
    return ReadU32(answer.output.data());
}
