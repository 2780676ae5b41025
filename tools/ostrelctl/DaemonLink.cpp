/*
 * Wraps a connection to the daemon's socket so that each call either returns an answer or throws a
 * CtlFailure carrying an exit status. Lost connections and unreadable answers map to unreachable;
 * refusals of password-guarded queries map to refused. SetPassword stores the scrambled password,
 * which CheckPassword and the item, tamper and denial queries send NUL-terminated, so it must be
 * set before any of them. WaitUntilStarted polls the state until the daemon leaves its starting
 * state.
 */
#include "DaemonLink.h"

#include "CtlFailure.h"
#include "protocol/ControlCodes.h"
#include "protocol/LittleEndian.h"
#include "protocol/PasswordTransform.h"

#include <chrono>
#include <thread>

namespace {

// The starting state is polled every 200 ms for up to ten minutes, which is about 3000 polls.
constexpr auto kStartPoll = std::chrono::milliseconds(200);
constexpr auto kStartWait = std::chrono::minutes(10);

// Turns the error that Connect returns into the tail of the unreachable message; codes without a
// text show their number.
std::string OpenErrorText(long error)
{
    switch (error) {
    case kErrorFileNotFound:
        return "nobody listens there; is ostreld running?";
    case kErrorAccessDenied:
        return "permission denied";
    default:
        return "system error " + std::to_string(error);
    }
}

// Text payloads go out NUL-terminated, so an empty text becomes the single byte 0.
std::vector<std::uint8_t> WithNul(std::string_view text)
{
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

} // namespace

std::string StateName(std::uint32_t state)
{
    switch (state) {
    case kStateStarting:
        return "starting";
    case kStateNeedsList:
        return "needs its list (protection lifted; ostrelctl init protects again)";
    case kStateReady:
        return "ready";
    default:
        return "unknown state " + std::to_string(state);
    }
}

DaemonLink::DaemonLink(std::filesystem::path socketPath) : m_socketPath(std::move(socketPath)) {}

void DaemonLink::Connect()
{
    if (const long error = m_connection.Connect(m_socketPath); error != 0)
        throw CtlFailure(kExitUnreachable,
                         "cannot reach ostreld at " + m_socketPath.string() + ": " + OpenErrorText(error));
}

DeviceAnswer DaemonLink::Call(std::uint32_t code, std::span<const std::uint8_t> input, std::uint32_t outputLength,
                              std::uint32_t maxOutput)
{
    // Only a lost delivery throws here; a result of 0 is a refusal that the caller judges.
    DeviceAnswer answer = m_connection.Transact(code, input, outputLength, maxOutput);
    if (!answer.delivered)
        throw CtlFailure(kExitUnreachable, "the connection to ostreld was lost");
    return answer;
}

std::uint32_t DaemonLink::State()
{
    const DeviceAnswer answer = Call(IOCTL_GET_STATE, {}, 4);
    // Fewer than four bytes cannot hold a state, so the answer is treated as a broken link rather
    // than read past its end.
    if (answer.output.size() < 4)
        throw CtlFailure(kExitUnreachable, "ostreld did not tell its state");
    return ReadU32(answer.output.data());
}

std::uint32_t DaemonLink::WaitUntilStarted()
{
    const auto deadline = std::chrono::steady_clock::now() + kStartWait;
    std::uint32_t state = State();
    // The state is asked once before the loop, so a daemon already past starting returns at once
    // without sleeping.
    while (state == kStateStarting) {
        if (std::chrono::steady_clock::now() > deadline)
            throw CtlFailure(kExitUnreachable, "ostreld is still starting");
        std::this_thread::sleep_for(kStartPoll);
        state = State();
    }
    return state;
}

bool DaemonLink::Send(std::uint32_t code, std::string_view text)
{
    // A nonzero result means accepted; Send and SendFixed differ only in the NUL that WithNul
    // adds.
    return Call(code, WithNul(text), 0).result != 0;
}

bool DaemonLink::SendFixed(std::uint32_t code, std::span<const std::uint8_t> buffer)
{
    return Call(code, buffer, 0).result != 0;
}

bool DaemonLink::InitList()
{
    return Call(IOCTL_INIT_LIST, {}, 0).result != 0;
}

void DaemonLink::SetPassword(std::string_view typed)
{
    // Only the scrambled form is kept; the typed text is not stored in the link.
    m_scrambled = ScramblePassword(typed);
}

void DaemonLink::CheckPassword()
{
    if (!Send(IOCTL_CHECK_PASSWORD, m_scrambled))
        throw CtlFailure(kExitRefused, "ostreld refused the password");
}

std::vector<ItemStateEntry> DaemonLink::ItemStates()
{
    const DeviceAnswer answer =
        Call(IOCTL_GET_ITEM_STATES, WithNul(m_scrambled), kMaxQueryAnswerOutput, kMaxQueryAnswerOutput);
    if (answer.result == 0)
        throw CtlFailure(kExitRefused, "ostreld refused to list its items");
    auto states = DecodeItemStates(answer.output);
    if (!states)
        throw CtlFailure(kExitUnreachable, "ostreld answered an item list that cannot be read");
    // Moves the list out of the optional rather than copying it.
    return std::move(*states);
}

TamperingAnswer DaemonLink::Tampering()
{
    const DeviceAnswer answer =
        Call(IOCTL_GET_TAMPERING, WithNul(m_scrambled), kMaxQueryAnswerOutput, kMaxQueryAnswerOutput);
    if (answer.result == 0)
        throw CtlFailure(kExitRefused, "ostreld refused to give its tamper record");
    auto tampering = DecodeTampering(answer.output);
    if (!tampering)
        throw CtlFailure(kExitUnreachable, "ostreld answered a tamper record that cannot be read");
    return std::move(*tampering);
}

DenialsAnswer DaemonLink::Denials()
{
    const DeviceAnswer answer =
        Call(IOCTL_GET_DENIALS, WithNul(m_scrambled), kMaxQueryAnswerOutput, kMaxQueryAnswerOutput);
    if (answer.result == 0)
        throw CtlFailure(kExitRefused, "ostreld refused to give its denial record");
    auto denials = DecodeDenials(answer.output);
    if (!denials)
        throw CtlFailure(kExitUnreachable, "ostreld answered a denial record that cannot be read");
    return std::move(*denials);
}
