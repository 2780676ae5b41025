#pragma once

#include "daemon/ItemDatabase.h"
#include "protocol/TamperEntry.h"

#include <atomic>
#include <cstdint>
#include <vector>

// The record of tamperings with write-protected items, kept like the
// denials: the most recent ones in the store, at most a bound of them (the
// oldest dropped), and a count of every one since the daemon started, also
// of those not recorded one by one.
class TamperStore {
public:
    static constexpr std::int64_t kDefaultBound = 10'000;

    explicit TamperStore(ItemDatabase& database, std::int64_t bound = kDefaultBound);

    void Count() { m_sinceStart.fetch_add(1, std::memory_order_relaxed); }
    // Stores one record; a failing store is logged, never thrown.
    void Record(const TamperEntry& entry);

    std::uint64_t SinceStart() const { return m_sinceStart.load(std::memory_order_relaxed); }
    // Newest first.
    std::vector<TamperEntry> Recorded() { return m_database.LoadTampering(); }

private:
    ItemDatabase& m_database;
    std::int64_t m_bound;
    std::atomic<std::uint64_t> m_sinceStart{0};
};
