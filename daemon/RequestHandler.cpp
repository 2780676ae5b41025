/*
 * Turns each control request from a peer into an Answer: a status of 1 or 0, output bytes, and how
 * the password check went. Handle wraps Dispatch so that any exception becomes a logged refusal.
 * Dispatch answers the state, list building and password checks at any time, but refuses
 * everything else while the registry is starting. Item changes parse a record into readings and
 * keep those naming a suitable item. ChangeItem then checks the readings' passwords and runs the
 * change on the accepted one. Queries check the password before telling anything about paths, and
 * every refusal and most acceptances are logged with the peer.
 */
#include "daemon/RequestHandler.h"

#include "daemon/FolderListing.h"
#include "daemon/ItemPaths.h"
#include "platform/DriveMap.h"
#include "platform/PathTranslation.h"
#include "protocol/AsciiCase.h"
#include "protocol/ControlCodes.h"
#include "protocol/DeviceFrames.h"
#include "protocol/QueryAnswers.h"
#include "protocol/TamperAnswers.h"

#include <algorithm>
#include <exception>
#include <string>

namespace {

Answer Accepted(PasswordOutcome password = PasswordOutcome::Accepted)
{
    // Status 1 with empty output. The outcome defaults to Accepted because most callers get here
    // only after a right password.
    return {1, {}, password};
}

Answer Refused(const Peer& peer, std::uint32_t code, std::string_view reason,
               PasswordOutcome password = PasswordOutcome::NotChecked)
{
    // The reason reaches only the journal; the peer sees status 0 and empty output.
    LogPeerLine(peer, std::string(ControlCodeName(code)) + " refused: " + std::string(reason));
    return {0, {}, password};
}

void LogAccepted(const Peer& peer, std::uint32_t code, std::string_view detail)
{
    std::string line(ControlCodeName(code));
    if (!detail.empty())
        line.append(" ").append(detail);
    LogPeerLine(peer, line + " accepted");
}

std::string ItemDetail(ItemCategory category, std::string_view path)
{
    return "category " + std::to_string(category) + " " + QuotedForLog(path);
}

// The stored form of a path: a drive is its upper-case letter.
std::string StoredForm(ItemCategory category, std::string_view path, bool rootAllowed)
{
    // The letter comes from DriveLetterOf. When it gives none, the result is empty, and
    // SetItemState skips such readings.
    if (IsDriveCategory(category)) {
        const auto letter = DriveLetterOf(path, rootAllowed);
        return letter ? std::string(1, *letter) : std::string();
    }
    return std::string(path);
}

// The held folder or drive item that a folder in Windows form lies in (or
// is), as the host folder of the item's root and the part of the folder
// below it with slashes; none when no item holds it.
struct FolderBelowItem {
    std::filesystem::path root;
    std::string relative;
};

std::optional<FolderBelowItem> FindHoldingItem(const std::vector<HeldItem>& items, const DriveMap& drives,
                                               std::string_view folder)
{
    for (const HeldItem& item : items) {
        std::string prefix;
        std::filesystem::path root;
        // Folder items match by their own path and take their host translation as the root. Drive
        // items match "X:\" and take the drive's mapped root. Other categories, and items that
        // cannot be translated or mapped, are skipped.
        if (IsFolderCategory(item.category)) {
            prefix = item.path;
            const TranslatedPath host = ToHostPath(drives, item.path);
            if (!host.Ok())
                continue;
            root = host.path;
        } else if (IsDriveCategory(item.category)) {
            prefix = item.path + ":\\";
            const auto driveRoot = drives.RootOf(item.path.front());
            if (!driveRoot)
                continue;
            root = *driveRoot;
        } else {
            continue;
        }
        // The prefix is compared ignoring ASCII case, and the first matching item in snapshot
        // order wins.
        if (folder.size() < prefix.size() || !EqualsIgnoringAsciiCase(folder.substr(0, prefix.size()), prefix))
            continue;
        // For example, drive item "D" gives the prefix "D:\". The folder "d:\Photos\Old\" then
        // leaves "Photos\Old\", which becomes "Photos/Old"; the folder "D:\" leaves an empty
        // relative part.
        std::string relative(folder.substr(prefix.size()));
        if (!relative.empty())
            relative.pop_back(); // the folder's own trailing backslash
        for (char& c : relative)
            c = c == '\\' ? '/' : c;
        return FolderBelowItem{std::move(root), std::move(relative)};
    }
    return std::nullopt;
}

} // namespace

// These names head every log line. All unknown codes share one name, and their number appears only
// in the refusal from Dispatch.
std::string_view ControlCodeName(std::uint32_t code)
{
    switch (code) {
    case IOCTL_GET_STATE:
        return "GET_STATE";
    case IOCTL_INIT_LIST:
        return "INIT_LIST";
    case IOCTL_SET_STARTUP_LINK:
        return "SET_STARTUP_LINK";
    case IOCTL_CHANGE_PASSWORD:
        return "CHANGE_PASSWORD";
    case IOCTL_ADD_ITEM:
        return "ADD_ITEM";
    case IOCTL_REMOVE_ITEM:
        return "REMOVE_ITEM";
    case IOCTL_PAUSE_ALL:
        return "PAUSE_ALL";
    case IOCTL_CHECK_PASSWORD:
        return "CHECK_PASSWORD";
    case IOCTL_SET_ITEM_STATE:
        return "SET_ITEM_STATE";
    case IOCTL_RESUME_ALL:
        return "RESUME_ALL";
    case IOCTL_EXIT:
        return "EXIT";
    case IOCTL_GET_ITEM_STATES:
        return "GET_ITEM_STATES";
    case IOCTL_GET_FOLDER_ENTRIES:
        return "GET_FOLDER_ENTRIES";
    case IOCTL_GET_DENIALS:
        return "GET_DENIALS";
    case IOCTL_GET_TAMPERING:
        return "GET_TAMPERING";
    default:
        return "unknown code";
    }
}

// Only references are kept, so the registry, vault and database must outlive the handler.
RequestHandler::RequestHandler(ItemRegistry& registry, PasswordVault& vault, ItemDatabase& database)
    : m_registry(registry), m_vault(vault), m_database(database)
{
}

Answer RequestHandler::Handle(std::uint32_t code, std::span<const std::uint8_t> input, const Peer& peer)
{
    try {
        return Dispatch(code, input, peer);
    } catch (const std::exception& error) {
        // Exceptions from parsing, hashing, the database or the registry end as status 0 with the
        // error logged. The password outcome is then NotChecked, even if the password had already
        // been accepted.
        return Refused(peer, code, std::string("internal error: ") + error.what());
    }
}

Answer RequestHandler::Dispatch(std::uint32_t code, std::span<const std::uint8_t> input, const Peer& peer)
{
    // These three come before the starting test, so a client can poll the state, have the list
    // built and check its password while the daemon starts.
    if (code == IOCTL_GET_STATE)
        return GetState();
    if (code == IOCTL_INIT_LIST)
        return InitList(peer);
    if (code == IOCTL_CHECK_PASSWORD)
        return PasswordOnly(code, input, peer);
    if (m_registry.State() == kStateStarting)
        return Refused(peer, code, "the daemon is still starting");
    switch (code) {
    case IOCTL_SET_STARTUP_LINK:
        return SetStartupLink(input, peer);
    case IOCTL_CHANGE_PASSWORD:
        return ChangePassword(input, peer);
    case IOCTL_ADD_ITEM:
        return AddItem(input, peer);
    case IOCTL_REMOVE_ITEM:
        return RemoveItem(input, peer);
    case IOCTL_SET_ITEM_STATE:
        return SetItemState(input, peer);
    case IOCTL_PAUSE_ALL:
    case IOCTL_RESUME_ALL:
    case IOCTL_EXIT:
        return PasswordOnly(code, input, peer);
    case IOCTL_GET_ITEM_STATES:
        return GetItemStates(input, peer);
    case IOCTL_GET_FOLDER_ENTRIES:
        return GetFolderEntries(input, peer);
    case IOCTL_GET_DENIALS:
        return GetDenials(input, peer);
    case IOCTL_GET_TAMPERING:
        return GetTampering(input, peer);
    default:
        return Refused(peer, code, "code " + std::to_string(code) + " is not known");
    }
}

Answer RequestHandler::GetState() const
{
    Answer answer{1, {}, PasswordOutcome::NotChecked};
    // The output is the registry state as one 32-bit value; no password is asked for.
    AppendU32(answer.output, m_registry.State());
    return answer;
}

Answer RequestHandler::InitList(const Peer& peer)
{
    // A failed build gives its reason only in the log.
    if (const RegistryOutcome outcome = m_registry.BuildList(); !outcome.ok)
        return Refused(peer, IOCTL_INIT_LIST, outcome.reason);
    LogAccepted(peer, IOCTL_INIT_LIST, "");
    return Accepted(PasswordOutcome::NotChecked);
}

// The program sends its start-up shortcut path at every start and never
// looks at the answer. Nothing in the daemon has a use for the path, so it
// is only checked and logged, not stored; the answer stays as it was: 1 for a
// NUL-terminated path, 0 otherwise.
Answer RequestHandler::SetStartupLink(std::span<const std::uint8_t> input, const Peer& peer)
{
    const auto text = InputText(input);
    if (!text)
        return Refused(peer, IOCTL_SET_STARTUP_LINK, "no NUL-terminated path");
    LogAccepted(peer, IOCTL_SET_STARTUP_LINK, QuotedForLog(*text));
    return Accepted(PasswordOutcome::NotChecked);
}

Answer RequestHandler::ChangePassword(std::span<const std::uint8_t> input, const Peer& peer)
{
    const auto text = InputText(input);
    // A buffer with no NUL and a text with no valid reading both leave no splits and get the same
    // refusal.
    const auto splits = text ? ParsePasswordChange(*text) : std::vector<PasswordChangeSplit>{};
    if (splits.empty())
        return Refused(peer, IOCTL_CHANGE_PASSWORD, "not a \"current,new,\" buffer");
    std::vector<std::string_view> currents;
    for (const auto& split : splits)
        currents.push_back(split.current);
    // The mutex covers everything from verification through Replace. Two changes therefore cannot
    // both verify the same current password and then overwrite each other's new one.
    std::lock_guard change(m_passwordChangeMutex);
    // Every wrong reading is counted by the throttle as a guess of its own.
    const VaultVerdict verdict = m_vault.AcceptAmong(currents, kChangeReadingsChecked);
    if (!verdict.accepted) {
        Answer answer = Refused(peer, IOCTL_CHANGE_PASSWORD, "wrong password", PasswordOutcome::Refused);
        // The count is copied into the answer so that it reaches the caller of Handle.
        answer.wrongChecks = verdict.wrongSlowChecks;
        return answer;
    }
    // Only the accepted reading's new form is hashed. Hashing can throw, and in that case nothing
    // has been stored yet.
    std::string hash = PasswordVault::HashScrambled(splits[*verdict.accepted].replacement);
    // The database is written before the vault is replaced. If writing throws, the running vault
    // keeps the old password and Handle answers with a refusal.
    m_database.SetPasswordHash(hash);
    // Replace also drops the digest, so the next check of the new password costs one slow
    // verification.
    m_vault.Replace(std::move(hash));
    LogAccepted(peer, IOCTL_CHANGE_PASSWORD, "");
    return Accepted();
}

Answer RequestHandler::AddItem(std::span<const std::uint8_t> input, const Peer& peer)
{
    const auto text = InputText(input);
    const auto record = text ? ParseItemRecord(*text) : std::nullopt;
    if (!record)
        return Refused(peer, IOCTL_ADD_ITEM, "not an add record");
    const auto category = static_cast<ItemCategory>(record->code);
    std::vector<Candidate> candidates;
    for (const auto& split : record->splits) {
        // A reading is kept only when its path has the category's form, is not matched by
        // IsShortDriveRootFolder, and is not already held. No reading's path has touched the disk
        // at this point.
        if (HasItemForm(category, split.path) && !IsShortDriveRootFolder(category, split.path) &&
            !m_registry.Contains(category, split.path))
            candidates.push_back({StoredForm(category, split.path, false), split.password, split.path});
    }
    if (candidates.empty())
        return Refused(peer, IOCTL_ADD_ITEM, "category " + std::to_string(category) +
                                                 ": no path of the right form that is not yet present");
    // The disk is looked at only once the password is right: a refusal
    // before it says nothing of which paths exist, even in folders the
    // asking user cannot read.
    return ChangeItem(IOCTL_ADD_ITEM, category, "", candidates, peer, [&](const std::string& path) {
        // The lambda receives the stored form of the accepted reading and takes the first
        // candidate with that form, to get the path as asked. A match always exists, because
        // ChangeItem passes a path taken from these candidates.
        const auto chosen = std::find_if(candidates.begin(), candidates.end(),
                                         [&](const Candidate& candidate) { return candidate.path == path; });
        // The drive map is loaded afresh for each add.
        if (!ExistsOnDisk(DriveMap::Load(), category, chosen->asked))
            return RegistryOutcome{false, "no such " + std::string(IsFolderCategory(category) ? "folder" : "file or drive")};
        return m_registry.Add(category, path);
    });
}

Answer RequestHandler::RemoveItem(std::span<const std::uint8_t> input, const Peer& peer)
{
    const auto text = InputText(input);
    const auto record = text ? ParseItemRecord(*text) : std::nullopt;
    if (!record)
        return Refused(peer, IOCTL_REMOVE_ITEM, "not a remove record");
    const auto category = static_cast<ItemCategory>(record->code);
    std::vector<Candidate> candidates;
    for (const auto& split : record->splits) {
        if (!HasItemForm(category, split.path))
            continue;
        // Only readings the registry finds become candidates. Find's result becomes the
        // candidate's path, and the removal is done with it.
        if (auto stored = m_registry.Find(category, StoredForm(category, split.path, false)))
            candidates.push_back({std::move(*stored), split.password, split.path});
    }
    if (candidates.empty())
        return Refused(peer, IOCTL_REMOVE_ITEM, "category " + std::to_string(category) + ": no such item");
    return ChangeItem(IOCTL_REMOVE_ITEM, category, "", candidates, peer,
                      [&](const std::string& path) { return m_registry.Remove(category, path); });
}

Answer RequestHandler::SetItemState(std::span<const std::uint8_t> input, const Peer& peer)
{
    const auto text = InputText(input);
    const auto record = text ? ParseStateRecord(*text) : std::nullopt;
    if (!record)
        return Refused(peer, IOCTL_SET_ITEM_STATE, "not a state record");
    // For example, code 41 gives category 4 and state 1. The log adds " pause" for Paused and "
    // protect" otherwise.
    const auto category = static_cast<ItemCategory>(record->code / 10);
    const auto state = static_cast<ItemState>(record->code % 10);
    std::vector<Candidate> candidates;
    for (const auto& split : record->splits) {
        // rootAllowed is true here, while AddItem and RemoveItem pass false.
        const std::string path = StoredForm(category, split.path, true);
        if (path.empty())
            continue;
        if (auto stored = m_registry.Find(category, path))
            candidates.push_back({std::move(*stored), split.password, split.path});
    }
    if (candidates.empty())
        return Refused(peer, IOCTL_SET_ITEM_STATE, "category " + std::to_string(category) + ": no such item");
    return ChangeItem(IOCTL_SET_ITEM_STATE, category, state == Paused ? " pause" : " protect", candidates, peer,
                      [&](const std::string& path) { return m_registry.SetState(category, path, state); });
}

Answer RequestHandler::ChangeItem(std::uint32_t code, ItemCategory category, std::string_view action,
                                  const std::vector<Candidate>& candidates, const Peer& peer,
                                  const std::function<RegistryOutcome(const std::string&)>& change)
{
    Answer answer;
    // AcceptCandidate also sets answer.password, which every later refusal passes on.
    const Candidate* chosen = AcceptCandidate(candidates, answer);
    // With no reading chosen, the log names the first one, the most likely reading.
    const std::string detail =
        ItemDetail(category, chosen != nullptr ? chosen->path : candidates.front().path) + std::string(action);
    if (chosen == nullptr)
        return Refused(peer, code, detail + ": wrong password", answer.password);
    // A change that fails after a right password still reports Accepted, so the password is not
    // taken as a wrong guess.
    if (const RegistryOutcome outcome = change(chosen->path); !outcome.ok)
        return Refused(peer, code, detail + ": " + outcome.reason, answer.password);
    LogAccepted(peer, code, detail);
    return Accepted();
}

Answer RequestHandler::GetItemStates(std::span<const std::uint8_t> input, const Peer& peer)
{
    const auto text = InputText(input);
    const auto password = text ? ParsePasswordText(*text) : std::nullopt;
    if (!password)
        return Refused(peer, IOCTL_GET_ITEM_STATES, "not a password");
    // A single password costs at most one slow verification, and none once the digest is known.
    if (!m_vault.Accept(*password))
        return Refused(peer, IOCTL_GET_ITEM_STATES, "wrong password", PasswordOutcome::Refused);
    Answer answer = Accepted();
    for (const HeldItem& item : m_registry.Snapshot()) {
        // If one item does not fit, the whole answer becomes a refusal rather than a cut list, and
        // the outcome stays Accepted.
        if (!AppendItemState(answer.output, {item.category, item.state, item.path}))
            return Refused(peer, IOCTL_GET_ITEM_STATES, "too many items for one answer", answer.password);
    }
    return answer;
}

Answer RequestHandler::GetFolderEntries(std::span<const std::uint8_t> input, const Peer& peer)
{
    const auto query = DecodeFolderQuery(input);
    const auto password = query ? ParsePasswordText(query->password) : std::nullopt;
    if (!password)
        return Refused(peer, IOCTL_GET_FOLDER_ENTRIES, "not a folder and a password");
    if (!m_vault.Accept(*password))
        return Refused(peer, IOCTL_GET_FOLDER_ENTRIES, "wrong password", PasswordOutcome::Refused);
    // Only now, with the password checked, is anything said about the path.
    const std::string_view folder = query->folder;
    const DriveMap drives = DriveMap::Load();
    // The folder must end in a backslash and translate to a host path. Every refusal from here on
    // carries Accepted, since the password was right.
    if (folder.empty() || folder.back() != '\\' || !ToHostPath(drives, folder).Ok())
        return Refused(peer, IOCTL_GET_FOLDER_ENTRIES, "not a folder path", PasswordOutcome::Accepted);
    // Only folders inside a held folder or drive item can be listed.
    const auto holding = FindHoldingItem(m_registry.Snapshot(), drives, folder);
    if (!holding)
        return Refused(peer, IOCTL_GET_FOLDER_ENTRIES, QuotedForLog(folder) + " is in no item",
                       PasswordOutcome::Accepted);
    const auto entries = ListFolderBelow(holding->root, holding->relative);
    if (!entries)
        return Refused(peer, IOCTL_GET_FOLDER_ENTRIES, QuotedForLog(folder) + " cannot be listed",
                       PasswordOutcome::Accepted);
    Answer answer = Accepted();
    for (const FolderEntry& entry : *entries) {
        // As with item states, a listing that does not fit is refused whole.
        if (!AppendFolderEntry(answer.output, entry))
            return Refused(peer, IOCTL_GET_FOLDER_ENTRIES, QuotedForLog(folder) + " has too many entries",
                           PasswordOutcome::Accepted);
    }
    return answer;
}

// The newest records that fit into one answer, with the count of every
// denial since the start; the password is checked first.
Answer RequestHandler::GetDenials(std::span<const std::uint8_t> input, const Peer& peer)
{
    const auto text = InputText(input);
    const auto password = text ? ParsePasswordText(*text) : std::nullopt;
    if (!password)
        return Refused(peer, IOCTL_GET_DENIALS, "not a password");
    if (!m_vault.Accept(*password))
        return Refused(peer, IOCTL_GET_DENIALS, "wrong password", PasswordOutcome::Refused);
    // Without a denial record, even a right password gets status 0.
    if (m_denials == nullptr)
        return Refused(peer, IOCTL_GET_DENIALS, "no denial record is kept", PasswordOutcome::Accepted);
    const std::vector<DenialEntry> recorded = m_denials->Recorded();
    Answer answer = Accepted();
    // The header carries the count since the start and the number of records held. The loop then
    // appends records until the first one that does not fit, and what was appended still goes out
    // with status 1.
    answer.output = BeginDenials(m_denials->DeniedSinceStart(), static_cast<std::uint32_t>(recorded.size()));
    for (const DenialEntry& entry : recorded) {
        if (!AppendDenial(answer.output, entry))
            break;
    }
    return answer;
}

// The same for the tamperings with write-protected items.
Answer RequestHandler::GetTampering(std::span<const std::uint8_t> input, const Peer& peer)
{
    const auto text = InputText(input);
    const auto password = text ? ParsePasswordText(*text) : std::nullopt;
    if (!password)
        return Refused(peer, IOCTL_GET_TAMPERING, "not a password");
    if (!m_vault.Accept(*password))
        return Refused(peer, IOCTL_GET_TAMPERING, "wrong password", PasswordOutcome::Refused);
    if (m_tampering == nullptr)
        return Refused(peer, IOCTL_GET_TAMPERING, "no tamper record is kept", PasswordOutcome::Accepted);
    const std::vector<TamperEntry> recorded = m_tampering->Recorded();
    Answer answer = Accepted();
    // As for denials, the header counts every record held, and appending stops at the first record
    // that does not fit.
    answer.output = BeginTampering(m_tampering->SinceStart(), static_cast<std::uint32_t>(recorded.size()));
    for (const TamperEntry& entry : recorded) {
        if (!AppendTampering(answer.output, entry))
            break;
    }
    return answer;
}

Answer RequestHandler::PasswordOnly(std::uint32_t code, std::span<const std::uint8_t> input, const Peer& peer)
{
    const auto text = InputText(input);
    const auto password = text ? ParsePasswordText(*text) : std::nullopt;
    if (!password)
        return Refused(peer, code, "not a password");
    if (!m_vault.Accept(*password))
        return Refused(peer, code, "wrong password", PasswordOutcome::Refused);
    // CHECK_PASSWORD leaves this outcome as it is, so a right password gets status 1 and changes
    // nothing.
    RegistryOutcome outcome{true, {}};
    if (code == IOCTL_PAUSE_ALL)
        outcome = m_registry.SetAllStates(Paused);
    else if (code == IOCTL_RESUME_ALL)
        outcome = m_registry.SetAllStates(Protected);
    else if (code == IOCTL_EXIT)
        outcome = m_registry.LiftAll();
    if (!outcome.ok)
        return Refused(peer, code, outcome.reason, PasswordOutcome::Accepted);
    // A right check changes nothing; logging each would flood the journal.
    if (code != IOCTL_CHECK_PASSWORD)
        LogAccepted(peer, code, "");
    return Accepted();
}

const RequestHandler::Candidate* RequestHandler::AcceptCandidate(const std::vector<Candidate>& candidates,
                                                                 Answer& answer)
{
    std::vector<std::string_view> passwords;
    passwords.reserve(candidates.size());
    for (const auto& candidate : candidates)
        passwords.push_back(candidate.password);
    // Only the first reading gets a slow verification. While no digest is known, a right password
    // in a later reading is refused; once a digest exists, every reading is compared with it.
    const auto accepted = m_vault.Accept(passwords);
    answer.password = accepted ? PasswordOutcome::Accepted : PasswordOutcome::Refused;
    // The pointer points into candidates, which must outlive its use in ChangeItem.
    return accepted ? &candidates[*accepted] : nullptr;
}
