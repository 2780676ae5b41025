#pragma once

#include "daemon/ItemDatabase.h"
#include "daemon/enforce/EnforcementJournal.h"

// The enforcement journal kept in the daemon's store, so that the inodes the
// daemon changed survive a crash or a reboot with the flags found on them.
class DatabaseJournal : public EnforcementJournal {
public:
    explicit DatabaseJournal(ItemDatabase& database) : m_database(database) {}

    void Record(std::span<const JournalEntry> entries) override { m_database.RecordJournal(entries); }
    void Forget(std::span<const JournalEntry> entries) override { m_database.ForgetJournal(entries); }
    void RecordRemount(const RemountEntry& entry) override { m_database.RecordRemount(entry); }
    void ForgetRemount(std::int64_t item) override { m_database.ForgetRemount(item); }
    void RecordRoot(const RootEntry& entry) override { m_database.RecordRoot(entry); }
    void ForgetRoot(std::int64_t item) override { m_database.ForgetRoot(item); }
    void SettleDamaged(std::span<const std::int64_t> rows) override { m_database.SettleDamagedBatches(rows); }

private:
    ItemDatabase& m_database;
};
