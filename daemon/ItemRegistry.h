#pragma once

#include "daemon/ItemDatabase.h"
#include "daemon/ListFileUpdater.h"
#include "daemon/enforce/ItemEnforcement.h"
#include "protocol/ItemCategory.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// What the daemon holds an item to on disk at a moment.
enum class Protection { None, Write, Full };

// One item whose protection goes from one level to another.
struct ProtectionChange {
    std::int64_t item = 0;
    ItemCategory category = NoCategory;
    std::string path;
    Protection before = Protection::None;
    Protection after = Protection::None;
};

// An item as the registry holds it.
struct HeldItem {
    ItemCategory category = NoCategory;
    std::string path;
    ItemState state = Protected;
};

// The outcome of a change asked of the registry; the reason is for the log.
struct RegistryOutcome {
    bool ok = false;
    std::string reason;
};

// The protected items of the machine and the daemon's state. Every change
// goes through here: it is stored (ItemDatabase), the list files are
// rewritten (ListFileUpdater), and every change of an item's effective
// protection passes through ApplyProtectionChanges, which enforces or lifts
// it on disk through the enforcement layer (ItemEnforcement, in the daemon
// an ItemEnforcer). An item is protected in effect when it is not paused and
// the list is built (state 2); after an accepted exit (state 1) nothing is.
// Paths match without regard to ASCII case; the stored real-case path is the
// one acted on.
//
// Locking: changes run one at a time under m_changeMutex, which is held
// while a big tree is enforced; the lists are guarded by m_listMutex, held
// only for short reads and writes, so that lookups of other clients never
// wait for an enforcement.
class ItemRegistry {
public:
    ItemRegistry(ItemDatabase& database, ListFileUpdater& listUpdater, ItemEnforcement& enforcer);

    // The state IOCTL_GET_STATE reports: 0 until Start is done, then 2, or 1
    // after LiftAll until BuildList.
    std::uint32_t State() const { return m_nState.load(); }

    // Loads the store, writes the list files (on disk when it returns),
    // takes over the journal of the last run, lifts what it holds for items
    // that are gone or paused, and applies the protection of every item that
    // is not paused.
    void Start();
    void WaitUntilStarted();

    // IOCTL_INIT_LIST: builds the list and protects every item that is not
    // paused and not yet enforced; idempotent. The list files are on disk
    // when it returns; refused when writing them failed, or when an item
    // stays unenforced (it is tried again at the next build).
    RegistryOutcome BuildList();
    // An accepted IOCTL_EXIT: lifts every protection until BuildList. When
    // any lift fails, what came off goes back on and the state stays ready.
    RegistryOutcome LiftAll();

    // The stored path that matches, if any.
    std::optional<std::string> Find(ItemCategory category, std::string_view path) const;
    bool Contains(ItemCategory category, std::string_view path) const { return Find(category, path).has_value(); }

    // Every item with its stored state, category by category in list order.
    std::vector<HeldItem> Snapshot() const;

    // Refused when the path is already present in that category, or when its
    // protection cannot be enforced; a refused item is not stored.
    RegistryOutcome Add(ItemCategory category, const std::string& path);
    // Refused when no item matches, or when lifting its protection fails
    // (the item then stays, protected as before).
    RegistryOutcome Remove(ItemCategory category, std::string_view path);
    // Refused when no item matches, when protecting it again fails (it then
    // stays paused), or when lifting it fails (it then stays protected).
    RegistryOutcome SetState(ItemCategory category, std::string_view path, ItemState state);
    // Items whose protection cannot be enforced stay paused, those whose
    // protection cannot be lifted stay protected; refused when any did.
    RegistryOutcome SetAllStates(ItemState state);

private:
    struct Item {
        std::int64_t id = 0;
        std::string path;
        ItemState state = Protected;
    };
    using ItemVector = std::vector<Item>;
    // An enforcement or a lift that failed, by item.
    struct Failure {
        std::int64_t item = 0;
        std::string reason;
        bool lifting = false;
    };

    ItemVector& ListOf(ItemCategory category) { return m_lists[CategoryIndex(category)]; }
    const ItemVector& ListOf(ItemCategory category) const { return m_lists[CategoryIndex(category)]; }
    ItemVector::iterator FindItem(ItemCategory category, std::string_view path);
    Protection EffectiveProtection(ItemCategory category, ItemState state, bool listBuilt) const;
    Protection Enforced(ItemCategory category, std::int64_t item) const;
    std::vector<ProtectionChange> ChangesForAll(bool listBuilt) const;
    std::vector<Failure> ApplyProtectionChanges(const std::vector<ProtectionChange>& changes);
    EnforcementResult ApplyOne(const ProtectionChange& change);
    void RestoreAfterFailedLift(const ProtectionChange& change);
    static RegistryOutcome Outcome(const std::vector<Failure>& failures);
    void LiftOrphans();
    ListContents Contents() const;
    void RewriteLists(std::optional<ItemCategory> changed);
    void SetStateLocked(std::uint32_t state);

    ItemDatabase& m_database;
    ListFileUpdater& m_listUpdater;
    ItemEnforcement& m_enforcer;
    std::mutex m_changeMutex;           // one change at a time; held during enforcement
    mutable std::mutex m_listMutex;     // guards m_lists
    std::condition_variable m_started;  // with m_listMutex
    std::array<ItemVector, kCategoryCount> m_lists;
    std::set<std::int64_t> m_enforced;  // items in force on disk; under m_changeMutex
    std::int64_t m_nextId = 1;          // under m_changeMutex
    std::atomic<std::uint32_t> m_nState;
};
