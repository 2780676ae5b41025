/*
 * Stores each tampering record through the database, one at a time, with the bound that limits how
 * many are kept; a failing store is logged.
 */
#include "daemon/TamperStore.h"

#include "daemon/Log.h"

#include <exception>
#include <span>
#include <string>

TamperStore::TamperStore(ItemDatabase& database, std::int64_t bound) : m_database(database), m_bound(bound) {}

void TamperStore::Record(const TamperEntry& entry)
{
    try {
        m_database.RecordTampering(std::span(&entry, 1), m_bound);
    } catch (const std::exception& error) {
        LogLine(std::string("cannot record a tampering: ") + error.what());
    }
}
