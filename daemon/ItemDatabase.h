#pragma once

#include "daemon/enforce/EnforcementJournal.h"
#include "protocol/DenialEntry.h"
#include "protocol/ItemCategory.h"
#include "protocol/TamperEntry.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

struct sqlite3;

// An item as the store keeps it; the id gives the order of adding.
struct StoredItem {
    std::int64_t id = 0;
    ItemCategory category = NoCategory;
    std::string path;
    ItemState state = Protected;
};

// The daemon's own store: items with their categories and states, the
// password hash, the most recent denials, in SQLite with a write-ahead log.
// Each change is one transaction, durable when the call returns. Throws
// std::runtime_error when the database fails.
class ItemDatabase {
public:
    explicit ItemDatabase(const std::filesystem::path& file);
    ItemDatabase(const ItemDatabase&) = delete;
    ItemDatabase& operator=(const ItemDatabase&) = delete;
    ~ItemDatabase();

    std::vector<StoredItem> LoadItems();
    std::int64_t InsertItem(ItemCategory category, std::string_view path, ItemState state);
    // Stores an item under an id chosen beforehand (see LargestItemId).
    void InsertItem(std::int64_t id, ItemCategory category, std::string_view path, ItemState state);
    // The largest id any item has had, in the items or in the journal.
    std::int64_t LargestItemId();
    void DeleteItem(std::int64_t id);
    void UpdateState(std::int64_t id, ItemState state);
    // Every item to `state` but those in `kept`, which take their own, in
    // one transaction.
    void UpdateAllStates(ItemState state, std::span<const std::pair<std::int64_t, ItemState>> kept = {});

    // The enforcement journal: every inode the daemon changed, with the item
    // that covers it and the flags found before the change. Each call is one
    // transaction, durable when it returns.
    void RecordJournal(std::span<const JournalEntry> entries);
    void ForgetJournal(std::span<const JournalEntry> entries);
    // In the order the entries were recorded. A batch that cannot be read
    // whole gives its entries before the damage and is listed in `damaged`
    // (when given), unless it was settled; it is never rewritten or dropped
    // by ForgetJournal.
    std::vector<JournalEntry> LoadJournal(std::vector<DamagedBatch>* damaged = nullptr);
    // Marks damaged batches whose item was lifted: LoadJournal skips them
    // from then on, and they stay stored.
    void SettleDamagedBatches(std::span<const std::int64_t> rows);
    // The mounts remounted read-only, by item.
    void RecordRemount(const RemountEntry& entry);
    void ForgetRemount(std::int64_t item);
    std::vector<RemountEntry> LoadRemounts();
    // The roots of items protected with the immutable attribute, by item.
    void RecordRoot(const RootEntry& entry);
    void ForgetRoot(std::int64_t item);
    std::vector<RootEntry> LoadRoots();

    // Denied opens and execs: stores the entries and drops the oldest so that
    // at most `keep` remain, in one transaction.
    void RecordDenials(std::span<const DenialEntry> entries, std::int64_t keep);
    // Newest first.
    std::vector<DenialEntry> LoadDenials();

    // Tamperings with write-protected items, the same way.
    void RecordTampering(std::span<const TamperEntry> entries, std::int64_t keep);
    std::vector<TamperEntry> LoadTampering();

    std::optional<std::string> PasswordHash();
    void SetPasswordHash(std::string_view hash);

private:
    void Execute(const char* sql);
    void MoveRowJournal();
    void AddBatchColumns();
    void InsertBatches(std::span<const JournalEntry> entries);
    void ForgetInBatches(std::int64_t item, const std::unordered_set<InodeKey, InodeKeyHash>& keys);
    // Runs `work` in one transaction; rolls back when it throws.
    template <typename Work>
    void InTransaction(Work&& work);
    std::optional<std::string> Setting(const char* name);
    void SetSetting(const char* name, std::string_view value);

    std::mutex m_mutex;
    sqlite3* m_db = nullptr;
};
