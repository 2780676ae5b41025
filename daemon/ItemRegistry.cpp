#include "daemon/ItemRegistry.h"

#include "daemon/ItemPaths.h"
#include "daemon/Log.h"
#include "platform/DriveMap.h"
#include "platform/PathTranslation.h"
#include "protocol/AsciiCase.h"
#include "protocol/ControlCodes.h"

#include <algorithm>

namespace {

const char* ProtectionName(Protection protection)
{
    switch (protection) {
    case Protection::Write:
        return "write";
    case Protection::Full:
        return "full";
    case Protection::None:
        break;
    }
    return "none";
}

// The host path an item names: a drive's root, or the translated path. The
// drive map is read each time, since it may change while the daemon runs.
TranslatedPath HostPathOf(ItemCategory category, std::string_view path)
{
    const DriveMap drives = DriveMap::Load();
    if (!IsDriveCategory(category))
        return ToHostPath(drives, path);
    const auto root = DriveRootOf(drives, path);
    if (!root)
        return {{}, "drive " + std::string(path) + " is not in the drive map"};
    return {root->string(), {}};
}

std::string Describe(const ProtectionChange& change)
{
    return "protection of " + QuotedForLog(change.path) + " (category " + std::to_string(change.category) + ", item " +
           std::to_string(change.item) + "): " + ProtectionName(change.before) + " -> " + ProtectionName(change.after);
}

void LogResult(const std::string& what, const EnforcementResult& result)
{
    std::string line = what + (result.ok ? ": done" : ": failed: " + result.reason);
    for (const WalkSkip& note : result.notes)
        line += "; " + QuotedForLog(note.path) + " " + note.reason;
    LogLine(line);
}

// A damaged journal batch is never quiet: what it still tells and what the
// daemon does about the rest goes to the log at every start until settled.
void LogDamagedBatches(const std::vector<DamagedBatch>& damaged)
{
    for (const DamagedBatch& batch : damaged)
        LogLine("JOURNAL DAMAGED: batch " + std::to_string(batch.row) + " of item " + std::to_string(batch.item) +
                " cannot be read past its first " + std::to_string(batch.readable) +
                " entries; it is kept in the store, and the lost inodes are looked for under the item's root when "
                "the item is lifted");
}

} // namespace

ItemRegistry::ItemRegistry(ItemDatabase& database, ListFileUpdater& listUpdater, ItemEnforcement& enforcer)
    : m_database(database), m_listUpdater(listUpdater), m_enforcer(enforcer), m_nState(kStateStarting)
{
}

void ItemRegistry::Start()
{
    std::lock_guard change(m_changeMutex);
    {
        std::lock_guard lock(m_listMutex);
        for (auto& list : m_lists)
            list.clear();
        for (auto& stored : m_database.LoadItems()) {
            if (IsValidCategory(stored.category))
                ListOf(stored.category).push_back({stored.id, std::move(stored.path), stored.state});
        }
        RewriteLists(std::nullopt);
    }
    m_listUpdater.Flush();
    m_nextId = m_database.LargestItemId() + 1;
    std::vector<DamagedBatch> damaged;
    const std::vector<JournalEntry> journal = m_database.LoadJournal(&damaged);
    LogDamagedBatches(damaged);
    m_enforcer.Adopt(journal, m_database.LoadRemounts(), m_database.LoadRoots(), damaged);
    LiftOrphans();
    ApplyProtectionChanges(ChangesForAll(true));
    {
        std::lock_guard lock(m_listMutex);
        SetStateLocked(kStateReady);
    }
    m_started.notify_all();
}

// What the journal of the last run holds for items that are gone, or paused,
// comes off the disk before anything else is protected.
void ItemRegistry::LiftOrphans()
{
    std::set<std::int64_t> wanted;
    std::set<std::int64_t> known;
    for (std::size_t i = 0; i < m_lists.size(); ++i) {
        for (const Item& item : m_lists[i]) {
            known.insert(item.id);
            if (item.state == Protected)
                wanted.insert(item.id);
        }
    }
    for (const std::int64_t item : m_enforcer.RecordedItems()) {
        if (wanted.contains(item))
            continue;
        LogResult("lifting what the last run left for item " + std::to_string(item), m_enforcer.Lift(item));
        if (!known.contains(item))
            m_enforcer.Forget(item);
    }
}

void ItemRegistry::WaitUntilStarted()
{
    std::unique_lock lock(m_listMutex);
    m_started.wait(lock, [this] { return m_nState.load() != kStateStarting; });
}

RegistryOutcome ItemRegistry::BuildList()
{
    WaitUntilStarted();
    std::lock_guard change(m_changeMutex);
    {
        std::lock_guard lock(m_listMutex);
        RewriteLists(std::nullopt);
    }
    const bool listed = m_listUpdater.Flush();
    // Items that could not be enforced before (a drive mounted since, say)
    // are tried again; those in force are left as they are.
    const auto failures = ApplyProtectionChanges(ChangesForAll(true));
    if (m_nState.load() != kStateReady) {
        std::lock_guard lock(m_listMutex);
        SetStateLocked(kStateReady);
    }
    if (!listed)
        return {false, "the list files could not be written"};
    return Outcome(failures);
}

RegistryOutcome ItemRegistry::LiftAll()
{
    std::lock_guard change(m_changeMutex);
    if (m_nState.load() != kStateReady)
        return {true, {}};
    const auto failures = ApplyProtectionChanges(ChangesForAll(false));
    if (!failures.empty()) {
        // Half an exit would leave the machine protected in part while the
        // state says nothing is: the items lifted are protected again.
        ApplyProtectionChanges(ChangesForAll(true));
        return Outcome(failures);
    }
    std::lock_guard lock(m_listMutex);
    SetStateLocked(kStateNeedsList);
    return {true, {}};
}

std::optional<std::string> ItemRegistry::Find(ItemCategory category, std::string_view path) const
{
    std::lock_guard lock(m_listMutex);
    const auto& list = ListOf(category);
    const auto found = std::find_if(list.begin(), list.end(),
                                    [&](const Item& item) { return EqualsIgnoringAsciiCase(item.path, path); });
    if (found == list.end())
        return std::nullopt;
    return found->path;
}

std::vector<HeldItem> ItemRegistry::Snapshot() const
{
    std::lock_guard lock(m_listMutex);
    std::vector<HeldItem> items;
    for (std::size_t index = 0; index < m_lists.size(); ++index) {
        const auto category = static_cast<ItemCategory>(index + 1);
        for (const Item& item : m_lists[index])
            items.push_back({category, item.path, item.state});
    }
    return items;
}

RegistryOutcome ItemRegistry::Add(ItemCategory category, const std::string& path)
{
    std::lock_guard change(m_changeMutex);
    if (FindItem(category, path) != ListOf(category).end())
        return {false, "already present"};
    const std::int64_t id = m_nextId++;
    const bool listBuilt = m_nState.load() == kStateReady;
    const ProtectionChange adding{id, category, path, Protection::None,
                                  EffectiveProtection(category, Protected, listBuilt)};
    if (adding.after == Protection::None) {
        // Not enforced until the list is built, but an unsafe path is refused now.
        const TranslatedPath host = HostPathOf(category, path);
        if (!host.Ok())
            return {false, host.error};
        if (auto refusal = m_enforcer.Refusal(host.path))
            return {false, *refusal};
    }
    if (const auto failures = ApplyProtectionChanges({adding}); !failures.empty())
        return {false, failures.front().reason};
    try {
        m_database.InsertItem(id, category, path, Protected);
    } catch (...) {
        ApplyProtectionChanges({{id, category, path, adding.after, Protection::None}});
        throw;
    }
    std::lock_guard lock(m_listMutex);
    ListOf(category).push_back({id, path, Protected});
    RewriteLists(category);
    return {true, {}};
}

RegistryOutcome ItemRegistry::Remove(ItemCategory category, std::string_view path)
{
    std::lock_guard change(m_changeMutex);
    const auto found = FindItem(category, path);
    if (found == ListOf(category).end())
        return {false, "no longer present"};
    const auto failures =
        ApplyProtectionChanges({{found->id, category, found->path, Enforced(category, found->id), Protection::None}});
    if (!failures.empty())
        return Outcome(failures);
    m_enforcer.Forget(found->id);
    m_database.DeleteItem(found->id);
    std::lock_guard lock(m_listMutex);
    ListOf(category).erase(found);
    RewriteLists(category);
    return {true, {}};
}

RegistryOutcome ItemRegistry::SetState(ItemCategory category, std::string_view path, ItemState state)
{
    std::lock_guard change(m_changeMutex);
    const auto found = FindItem(category, path);
    if (found == ListOf(category).end())
        return {false, "no longer present"};
    const Protection after = EffectiveProtection(category, state, m_nState.load() == kStateReady);
    const auto failures =
        ApplyProtectionChanges({{found->id, category, found->path, Enforced(category, found->id), after}});
    if (!failures.empty())
        return {false, failures.front().reason};
    if (found->state == state)
        return {true, {}};
    m_database.UpdateState(found->id, state);
    std::lock_guard lock(m_listMutex);
    found->state = state;
    return {true, {}};
}

RegistryOutcome ItemRegistry::SetAllStates(ItemState state)
{
    std::lock_guard change(m_changeMutex);
    const bool listBuilt = m_nState.load() == kStateReady;
    std::vector<ProtectionChange> changes;
    for (std::size_t i = 0; i < m_lists.size(); ++i) {
        for (const Item& item : m_lists[i])
            changes.push_back({item.id, CategoryAt(i), item.path, Enforced(CategoryAt(i), item.id),
                               EffectiveProtection(CategoryAt(i), state, listBuilt)});
    }
    const auto failures = ApplyProtectionChanges(changes);
    // An item that could not be protected is paused; one that could not be
    // lifted keeps the state it had.
    std::lock_guard lock(m_listMutex);
    std::vector<std::pair<std::int64_t, ItemState>> exceptions;
    for (auto& list : m_lists) {
        for (Item& item : list) {
            const auto failed = std::find_if(failures.begin(), failures.end(),
                                             [&](const Failure& failure) { return failure.item == item.id; });
            ItemState kept = state;
            if (failed != failures.end()) {
                kept = failed->lifting ? item.state : Paused;
                exceptions.emplace_back(item.id, kept);
            }
            item.state = kept;
        }
    }
    m_database.UpdateAllStates(state, exceptions);
    return Outcome(failures);
}

RegistryOutcome ItemRegistry::Outcome(const std::vector<Failure>& failures)
{
    if (failures.empty())
        return {true, {}};
    std::string reason = failures.front().reason;
    if (failures.size() > 1)
        reason += " (and " + std::to_string(failures.size() - 1) + " more items)";
    return {false, std::move(reason)};
}

ItemRegistry::ItemVector::iterator ItemRegistry::FindItem(ItemCategory category, std::string_view path)
{
    auto& list = ListOf(category);
    return std::find_if(list.begin(), list.end(),
                        [&](const Item& item) { return EqualsIgnoringAsciiCase(item.path, path); });
}

Protection ItemRegistry::EffectiveProtection(ItemCategory category, ItemState state, bool listBuilt) const
{
    if (!listBuilt || state != Protected)
        return Protection::None;
    return IsFullCategory(category) ? Protection::Full : Protection::Write;
}

Protection ItemRegistry::Enforced(ItemCategory category, std::int64_t item) const
{
    if (!m_enforced.contains(item))
        return Protection::None;
    return IsFullCategory(category) ? Protection::Full : Protection::Write;
}

// Every item whose protection in force differs from what its state asks for.
std::vector<ProtectionChange> ItemRegistry::ChangesForAll(bool listBuilt) const
{
    std::vector<ProtectionChange> changes;
    for (std::size_t i = 0; i < m_lists.size(); ++i) {
        for (const Item& item : m_lists[i]) {
            const Protection before = Enforced(CategoryAt(i), item.id);
            const Protection after = EffectiveProtection(CategoryAt(i), item.state, listBuilt);
            if (before != after)
                changes.push_back({item.id, CategoryAt(i), item.path, before, after});
        }
    }
    return changes;
}

// The one place where an item's protection on disk changes level: a rise is
// enforced, a drop lifted, in list order, and each result logged. Returns the
// changes that failed: nothing of a failed rise stays in force, and a failed
// drop is put back in force as it was, its journal keeping what is still
// owed, so the next lift tries again. A drop to none lifts even an item not
// in force, as the last run may have left changes for it that this run
// could not enforce again (its folder renamed, say).
std::vector<ItemRegistry::Failure> ItemRegistry::ApplyProtectionChanges(const std::vector<ProtectionChange>& changes)
{
    std::vector<Failure> failures;
    for (const ProtectionChange& change : changes) {
        if (change.before == change.after && change.after != Protection::None)
            continue;
        const EnforcementResult result = ApplyOne(change);
        if (change.before != change.after || !result.ok)
            LogResult(Describe(change), result);
        if (result.ok && change.after == Protection::None)
            m_enforced.erase(change.item);
        else if (result.ok)
            m_enforced.insert(change.item);
        else if (change.after == Protection::None)
            RestoreAfterFailedLift(change);
        if (!result.ok)
            failures.push_back({change.item, result.reason, change.after == Protection::None});
    }
    return failures;
}

// A lift stops at nothing: what it could take off is off. The item is
// protected again as it was, so that it is never left half protected.
void ItemRegistry::RestoreAfterFailedLift(const ProtectionChange& change)
{
    if (change.before == Protection::None) {
        m_enforced.erase(change.item);
        return;
    }
    const ProtectionChange back{change.item, change.category, change.path, Protection::None, change.before};
    const EnforcementResult result = ApplyOne(back);
    LogResult(Describe(back) + " after a failed lift", result);
    if (result.ok)
        m_enforced.insert(change.item);
    else
        m_enforced.erase(change.item);
}

EnforcementResult ItemRegistry::ApplyOne(const ProtectionChange& change)
{
    if (change.after == Protection::None)
        return m_enforcer.Lift(change.item);
    const TranslatedPath host = HostPathOf(change.category, change.path);
    if (!host.Ok())
        return EnforcementResult{false, host.error, {}};
    return m_enforcer.Apply(change.item, change.category, host.path);
}

ListContents ItemRegistry::Contents() const
{
    ListContents contents;
    for (std::size_t i = 0; i < m_lists.size(); ++i) {
        contents[i].reserve(m_lists[i].size());
        for (const Item& item : m_lists[i])
            contents[i].push_back(item.path);
    }
    return contents;
}

void ItemRegistry::RewriteLists(std::optional<ItemCategory> changed)
{
    m_listUpdater.Submit(Contents(), changed);
}

void ItemRegistry::SetStateLocked(std::uint32_t state)
{
    m_nState.store(state);
    LogLine("state " + std::to_string(state));
}
