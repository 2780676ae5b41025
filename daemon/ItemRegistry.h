#pragma once

#include "daemon/ItemDatabase.h"
#include "daemon/ListFileUpdater.h"
#include "store/ItemCategory.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the daemon holds an item to on disk at a moment.
enum class Protection { None, Write, Full };

// One item whose protection goes from one level to another.
struct ProtectionChange {
    ItemCategory category = NoCategory;
    std::string path;
    Protection before = Protection::None;
    Protection after = Protection::None;
};

// The protected items of the machine and the daemon's state. Every change
// goes through here: it is stored (ItemDatabase), the list files are
// rewritten (ListFileUpdater), and every change of an item's effective
// protection passes through ApplyProtectionChanges. An item is protected in
// effect when it is not paused and the list is built (state 2); after an
// accepted exit (state 1) nothing is.
// Paths match without regard to ASCII case; the stored real-case path is the
// one acted on.
class ItemRegistry {
public:
    ItemRegistry(ItemDatabase& database, ListFileUpdater& listUpdater);

    // The state IOCTL_GET_STATE reports: 0 until Start is done, then 2, or 1
    // after LiftAll until BuildList.
    std::uint32_t State() const { return m_nState.load(); }

    // Loads the store, writes the list files (on disk when it returns) and
    // applies the protection of every item that is not paused.
    void Start();
    void WaitUntilStarted();

    // IOCTL_INIT_LIST: builds the list and protects again; idempotent. The
    // list files are on disk when it returns.
    void BuildList();
    // An accepted IOCTL_EXIT: lifts every protection until BuildList.
    void LiftAll();

    // The stored path that matches, if any.
    std::optional<std::string> Find(ItemCategory category, std::string_view path) const;
    bool Contains(ItemCategory category, std::string_view path) const { return Find(category, path).has_value(); }

    // False when the path is already present in that category.
    bool Add(ItemCategory category, const std::string& path);
    // False when no item matches.
    bool Remove(ItemCategory category, std::string_view path);
    bool SetState(ItemCategory category, std::string_view path, ItemState state);
    void SetAllStates(ItemState state);

private:
    struct Item {
        std::int64_t id = 0;
        std::string path;
        ItemState state = Protected;
    };
    using ItemVector = std::vector<Item>;

    ItemVector& ListOf(ItemCategory category) { return m_lists[static_cast<std::size_t>(category) - 1]; }
    const ItemVector& ListOf(ItemCategory category) const { return m_lists[static_cast<std::size_t>(category) - 1]; }
    ItemVector::iterator FindItem(ItemCategory category, std::string_view path);
    Protection EffectiveProtection(ItemCategory category, ItemState state, bool listBuilt) const;
    std::vector<ProtectionChange> ChangesForAll(bool listBuiltBefore, bool listBuiltAfter) const;
    void ApplyProtectionChanges(const std::vector<ProtectionChange>& changes);
    ListContents Contents() const;
    void RewriteLists(std::optional<ItemCategory> changed);
    void SetStateLocked(std::uint32_t state);

    ItemDatabase& m_database;
    ListFileUpdater& m_listUpdater;
    mutable std::mutex m_mutex;
    std::condition_variable m_started;
    std::array<ItemVector, kCategoryCount> m_lists;
    std::atomic<std::uint32_t> m_nState;
};
