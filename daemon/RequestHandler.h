#pragma once

#include "daemon/DenialStore.h"
#include "daemon/ItemDatabase.h"
#include "daemon/ItemRegistry.h"
#include "daemon/Log.h"
#include "daemon/PasswordVault.h"
#include "daemon/RecordParser.h"
#include "daemon/TamperStore.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

// What a request's password check came to, for the failure throttle.
enum class PasswordOutcome { NotChecked, Accepted, Refused };

struct Answer {
    std::uint32_t result = 0;
    std::vector<std::uint8_t> output;
    PasswordOutcome password = PasswordOutcome::NotChecked;
    // Wrong slow checks a refused request spent, when more than one: each
    // is counted and slowed down as a request of its own.
    unsigned wrongChecks = 0;
};

// Carries out one control code. Anything it cannot parse or does not know is
// answered 0; it never throws.
class RequestHandler {
public:
    // A change-password text can be read several ways when the current
    // password's scrambled form holds commas; before the password was
    // accepted once in this run, that many readings get a slow check.
    static constexpr std::size_t kChangeReadingsChecked = 4;

    RequestHandler(ItemRegistry& registry, PasswordVault& vault, ItemDatabase& database);

    Answer Handle(std::uint32_t code, std::span<const std::uint8_t> input, const Peer& peer);
    // The record IOCTL_GET_DENIALS answers from; without one it is refused.
    void UseDenials(DenialStore& denials) { m_denials = &denials; }
    // The record IOCTL_GET_TAMPERING answers from; without one it is refused.
    void UseTampering(TamperStore& tampering) { m_tampering = &tampering; }

private:
    Answer Dispatch(std::uint32_t code, std::span<const std::uint8_t> input, const Peer& peer);
    Answer GetState() const;
    Answer InitList(const Peer& peer);
    Answer SetStartupLink(std::span<const std::uint8_t> input, const Peer& peer);
    Answer ChangePassword(std::span<const std::uint8_t> input, const Peer& peer);
    Answer AddItem(std::span<const std::uint8_t> input, const Peer& peer);
    Answer RemoveItem(std::span<const std::uint8_t> input, const Peer& peer);
    Answer SetItemState(std::span<const std::uint8_t> input, const Peer& peer);
    Answer GetItemStates(std::span<const std::uint8_t> input, const Peer& peer);
    Answer GetFolderEntries(std::span<const std::uint8_t> input, const Peer& peer);
    Answer GetDenials(std::span<const std::uint8_t> input, const Peer& peer);
    Answer GetTampering(std::span<const std::uint8_t> input, const Peer& peer);
    Answer PasswordOnly(std::uint32_t code, std::span<const std::uint8_t> input, const Peer& peer);

    // Narrowed splits of a record: the path to act on and its password.
    struct Candidate {
        std::string path;
        std::string_view password;
        std::string_view asked;  // the path as the request gave it
    };
    // Checks the candidates' passwords (one slow check at most) and returns
    // the accepted one, or sets the refusal into the answer.
    const Candidate* AcceptCandidate(const std::vector<Candidate>& candidates, Answer& answer);
    // Checks the candidates' password and, for the accepted one, makes the
    // change on its stored path; logs and answers either way.
    Answer ChangeItem(std::uint32_t code, ItemCategory category, std::string_view action,
                      const std::vector<Candidate>& candidates, const Peer& peer,
                      const std::function<RegistryOutcome(const std::string&)>& change);

    ItemRegistry& m_registry;
    PasswordVault& m_vault;
    ItemDatabase& m_database;
    DenialStore* m_denials = nullptr;
    TamperStore* m_tampering = nullptr;
    // A password change (check, store, swap) runs whole under it, so two
    // changes never leave the store and the vault with different passwords.
    std::mutex m_passwordChangeMutex;
};

// The name of a control code for the log.
std::string_view ControlCodeName(std::uint32_t code);
