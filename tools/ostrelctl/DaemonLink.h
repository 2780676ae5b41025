#pragma once

#include "platform/DeviceConnection.h"
#include "protocol/QueryAnswers.h"
#include "protocol/TamperAnswers.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// ostrelctl's connection to ostreld, with the same frames, scramble and
// records as the control panel. A daemon that cannot be reached, or a
// connection lost mid-call, ends the command with status 3.
class DaemonLink {
public:
    explicit DaemonLink(std::filesystem::path socketPath);

    void Connect();
    std::uint32_t State();
    // Waits while the daemon reports that it is starting.
    std::uint32_t WaitUntilStarted();

    // Sends text and its NUL; true when the daemon took it.
    bool Send(std::uint32_t code, std::string_view text);
    bool SendFixed(std::uint32_t code, std::span<const std::uint8_t> buffer);
    bool InitList();

    // The scrambled password this link sends; set once per command.
    void SetPassword(std::string_view typed);
    const std::string& Scrambled() const { return m_scrambled; }
    // Checks the password with the daemon; throws CtlFailure (refused) when
    // it is wrong.
    void CheckPassword();
    // Every item as the daemon holds it.
    std::vector<ItemStateEntry> ItemStates();
    // The recorded denials, newest first, and the count since the start.
    DenialsAnswer Denials();
    // The recorded tamperings with write-protected items, newest first.
    TamperingAnswer Tampering();

private:
    DeviceAnswer Call(std::uint32_t code, std::span<const std::uint8_t> input, std::uint32_t outputLength,
                      std::uint32_t maxOutput = kMaxAnswerOutput);

    std::filesystem::path m_socketPath;
    DeviceConnection m_connection;
    std::string m_scrambled;
};

// "ready", "starting" or "needs its list (after exit; run ostrelctl init)".
std::string StateName(std::uint32_t state);
