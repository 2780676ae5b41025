/*
 * Writes denial entries through ItemDatabase, passing the bound with each write so that the table
 * is trimmed as rows are added.
 */
#include "daemon/DenialStore.h"

#include "daemon/Log.h"

#include <exception>
#include <span>
#include <string>

DenialStore::DenialStore(ItemDatabase& database, std::int64_t bound) : m_database(database), m_bound(bound) {}

void DenialStore::Record(const DenialEntry& entry)
{
    try {
        // One entry goes through the batch interface as a one-element span, and the trim to
        // m_bound runs in the same transaction.
        m_database.RecordDenials(std::span(&entry, 1), m_bound);
    } catch (const std::exception& error) {
        LogLine(std::string("cannot record a denial: ") + error.what());
    }
}
