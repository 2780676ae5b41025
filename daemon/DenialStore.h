#pragma once

#include "daemon/ItemDatabase.h"
#include "protocol/DenialEntry.h"

#include <atomic>
#include <cstdint>
#include <vector>

// The record of denied opens and execs: the most recent ones in the store,
// at most a bound of them (the oldest dropped), and a count of every denial
// since the daemon started, also of those not recorded one by one.
class DenialStore {
public:
    static constexpr std::int64_t kDefaultBound = 10'000;

    explicit DenialStore(ItemDatabase& database, std::int64_t bound = kDefaultBound);

    void Count() { m_deniedSinceStart.fetch_add(1, std::memory_order_relaxed); }
    // Stores one denial; a failing store is logged, never thrown, so that the
    // reporting thread goes on.
    void Record(const DenialEntry& entry);

    std::uint64_t DeniedSinceStart() const { return m_deniedSinceStart.load(std::memory_order_relaxed); }
    // Newest first.
    std::vector<DenialEntry> Recorded() { return m_database.LoadDenials(); }

private:
    ItemDatabase& m_database;
    std::int64_t m_bound;
    std::atomic<std::uint64_t> m_deniedSinceStart{0};
};
