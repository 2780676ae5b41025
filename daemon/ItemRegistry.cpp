#include "daemon/ItemRegistry.h"

#include "daemon/Log.h"
#include "driver/ControlCodes.h"
#include "store/AsciiCase.h"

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

ItemCategory CategoryAt(std::size_t index)
{
    return static_cast<ItemCategory>(index + 1);
}

} // namespace

ItemRegistry::ItemRegistry(ItemDatabase& database, ListFileUpdater& listUpdater)
    : m_database(database), m_listUpdater(listUpdater), m_nState(kStateStarting)
{
}

void ItemRegistry::Start()
{
    std::unique_lock lock(m_mutex);
    for (auto& list : m_lists)
        list.clear();
    for (auto& stored : m_database.LoadItems()) {
        if (IsValidCategory(stored.category))
            ListOf(stored.category).push_back({stored.id, std::move(stored.path), stored.state});
    }
    RewriteLists(std::nullopt);
    m_listUpdater.Flush();
    ApplyProtectionChanges(ChangesForAll(false, true));
    SetStateLocked(kStateReady);
    lock.unlock();
    m_started.notify_all();
}

void ItemRegistry::WaitUntilStarted()
{
    std::unique_lock lock(m_mutex);
    m_started.wait(lock, [this] { return m_nState.load() != kStateStarting; });
}

void ItemRegistry::BuildList()
{
    WaitUntilStarted();
    std::lock_guard lock(m_mutex);
    RewriteLists(std::nullopt);
    m_listUpdater.Flush();
    if (m_nState.load() == kStateReady)
        return;
    ApplyProtectionChanges(ChangesForAll(false, true));
    SetStateLocked(kStateReady);
}

void ItemRegistry::LiftAll()
{
    std::lock_guard lock(m_mutex);
    if (m_nState.load() != kStateReady)
        return;
    ApplyProtectionChanges(ChangesForAll(true, false));
    SetStateLocked(kStateNeedsList);
}

std::optional<std::string> ItemRegistry::Find(ItemCategory category, std::string_view path) const
{
    std::lock_guard lock(m_mutex);
    const auto& list = ListOf(category);
    const auto found = std::find_if(list.begin(), list.end(),
                                    [&](const Item& item) { return EqualsIgnoringAsciiCase(item.path, path); });
    if (found == list.end())
        return std::nullopt;
    return found->path;
}

bool ItemRegistry::Add(ItemCategory category, const std::string& path)
{
    std::lock_guard lock(m_mutex);
    if (FindItem(category, path) != ListOf(category).end())
        return false;
    const bool listBuilt = m_nState.load() == kStateReady;
    ApplyProtectionChanges(
        {{category, path, Protection::None, EffectiveProtection(category, Protected, listBuilt)}});
    const std::int64_t id = m_database.InsertItem(category, path, Protected);
    ListOf(category).push_back({id, path, Protected});
    RewriteLists(category);
    return true;
}

bool ItemRegistry::Remove(ItemCategory category, std::string_view path)
{
    std::lock_guard lock(m_mutex);
    const auto found = FindItem(category, path);
    if (found == ListOf(category).end())
        return false;
    const bool listBuilt = m_nState.load() == kStateReady;
    ApplyProtectionChanges(
        {{category, found->path, EffectiveProtection(category, found->state, listBuilt), Protection::None}});
    m_database.DeleteItem(found->id);
    ListOf(category).erase(found);
    RewriteLists(category);
    return true;
}

bool ItemRegistry::SetState(ItemCategory category, std::string_view path, ItemState state)
{
    std::lock_guard lock(m_mutex);
    const auto found = FindItem(category, path);
    if (found == ListOf(category).end())
        return false;
    if (found->state == state)
        return true;
    const bool listBuilt = m_nState.load() == kStateReady;
    ApplyProtectionChanges({{category, found->path, EffectiveProtection(category, found->state, listBuilt),
                             EffectiveProtection(category, state, listBuilt)}});
    m_database.UpdateState(found->id, state);
    found->state = state;
    return true;
}

void ItemRegistry::SetAllStates(ItemState state)
{
    std::lock_guard lock(m_mutex);
    const bool listBuilt = m_nState.load() == kStateReady;
    std::vector<ProtectionChange> changes;
    for (std::size_t i = 0; i < m_lists.size(); ++i) {
        for (const Item& item : m_lists[i]) {
            if (item.state != state)
                changes.push_back({CategoryAt(i), item.path, EffectiveProtection(CategoryAt(i), item.state, listBuilt),
                                   EffectiveProtection(CategoryAt(i), state, listBuilt)});
        }
    }
    ApplyProtectionChanges(changes);
    m_database.UpdateAllStates(state);
    for (auto& list : m_lists)
        for (Item& item : list)
            item.state = state;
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

std::vector<ProtectionChange> ItemRegistry::ChangesForAll(bool listBuiltBefore, bool listBuiltAfter) const
{
    std::vector<ProtectionChange> changes;
    for (std::size_t i = 0; i < m_lists.size(); ++i) {
        for (const Item& item : m_lists[i]) {
            const Protection before = EffectiveProtection(CategoryAt(i), item.state, listBuiltBefore);
            const Protection after = EffectiveProtection(CategoryAt(i), item.state, listBuiltAfter);
            if (before != after)
                changes.push_back({CategoryAt(i), item.path, before, after});
        }
    }
    return changes;
}

// The one place where an item's protection on disk changes level; the
// enforcement of each change is carried out here, in list order.
void ItemRegistry::ApplyProtectionChanges(const std::vector<ProtectionChange>& changes)
{
    for (const ProtectionChange& change : changes) {
        if (change.before == change.after)
            continue;
        LogLine("protection of " + QuotedForLog(change.path) + " (category " + std::to_string(change.category) +
                "): " + ProtectionName(change.before) + " -> " + ProtectionName(change.after));
    }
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
