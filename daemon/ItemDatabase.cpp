/*
 * Keeps the daemon's store in one SQLite file: items, journal batches of changed inodes, journal
 * roots, remounts, denials, tampering events and settings. The constructor opens the file, applies
 * the schema and brings older stores up to it. The methods that read or write rows then run
 * Statements while holding m_mutex, because the connection is opened without SQLite's own mutex.
 * Writes of several rows go through InTransaction, so a batch, a forget, a trim or a change of all
 * states commits whole or not at all. Journal entries are stored as encoded blobs, one per run of
 * an item's entries, and a damaged blob is reported on loading rather than dropped.
 */
#include "daemon/ItemDatabase.h"

#include "daemon/JournalBatch.h"

#include <sqlite3.h>

#include <unordered_map>
#include <unordered_set>

#include <stdexcept>
#include <time.h>

namespace {

// WAL with synchronous=FULL: a commit is in the log on disk before it
// returns, so neither kill -9 nor a power cut loses an acknowledged change.
constexpr const char* kSchema = R"sql(
PRAGMA journal_mode = WAL;
PRAGMA synchronous = FULL;
PRAGMA foreign_keys = ON;
CREATE TABLE IF NOT EXISTS items (
    id       INTEGER PRIMARY KEY AUTOINCREMENT,
    category INTEGER NOT NULL CHECK (category BETWEEN 1 AND 6),
    path     TEXT    NOT NULL,
    state    INTEGER NOT NULL CHECK (state IN (0, 1)),
    UNIQUE (category, path COLLATE NOCASE)
);
CREATE TABLE IF NOT EXISTS journal_batches (
    seq            INTEGER PRIMARY KEY,
    item           INTEGER NOT NULL,
    entries        BLOB    NOT NULL,
    recorded_at    INTEGER,
    damage_settled INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS journal_batches_item ON journal_batches (item);
CREATE TABLE IF NOT EXISTS journal_roots (
    item   INTEGER PRIMARY KEY,
    path   BLOB    NOT NULL,
    device INTEGER NOT NULL,
    inode  INTEGER NOT NULL,
    handle BLOB    NOT NULL
);
CREATE TABLE IF NOT EXISTS remounts (
    item  INTEGER NOT NULL,
    mount BLOB    NOT NULL,
    PRIMARY KEY (item, mount)
);
CREATE TABLE IF NOT EXISTS denials (
    id         INTEGER PRIMARY KEY AUTOINCREMENT,
    time       INTEGER NOT NULL,
    pid        INTEGER NOT NULL,
    uid        INTEGER NOT NULL,
    exec       INTEGER NOT NULL CHECK (exec IN (0, 1)),
    path       BLOB    NOT NULL,
    executable BLOB    NOT NULL
);
CREATE TABLE IF NOT EXISTS tampering (
    id         INTEGER PRIMARY KEY AUTOINCREMENT,
    time       INTEGER NOT NULL,
    pid        INTEGER NOT NULL,
    uid        INTEGER NOT NULL,
    kind       INTEGER NOT NULL,
    outcome    INTEGER NOT NULL,
    device     INTEGER NOT NULL,
    inode      INTEGER NOT NULL,
    path       BLOB    NOT NULL,
    target     BLOB    NOT NULL,
    executable BLOB    NOT NULL
);
CREATE TABLE IF NOT EXISTS settings (
    name  TEXT PRIMARY KEY,
    value BLOB NOT NULL
);
)sql";

// The message takes SQLite's last error on the connection; a null handle is reported as out of
// memory.
[[noreturn]] void Fail(sqlite3* db, const std::string& what)
{
    throw std::runtime_error(what + ": " + (db != nullptr ? sqlite3_errmsg(db) : "out of memory"));
}

// One prepared statement with bound parameters, finalized on scope exit.
class Statement {
public:
    // -1 tells SQLite to read the SQL up to its terminating zero; a failing prepare throws from
    // the constructor.
    Statement(sqlite3* db, const char* sql) : m_db(db)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr) != SQLITE_OK)
            Fail(db, "cannot prepare a statement");
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { sqlite3_finalize(m_statement); }

    Statement& Bind(int index, std::int64_t value)
    {
        Check(sqlite3_bind_int64(m_statement, index, value));
        return *this;
    }
    // A string_view is bound as a blob, so bytes that are not valid UTF-8 are kept exactly.
    // SQLITE_TRANSIENT makes SQLite copy them, so the view need not outlive the call.
    Statement& Bind(int index, std::string_view text)
    {
        Check(sqlite3_bind_blob64(m_statement, index, text.data(), text.size(), SQLITE_TRANSIENT));
        return *this;
    }
    // Text binding is used where a value is compared as text, such as items.path under COLLATE
    // NOCASE and the settings name.
    Statement& BindText(int index, std::string_view text)
    {
        Check(sqlite3_bind_text64(m_statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
        return *this;
    }
    // True while there is a row to read.
    bool Step()
    {
        // Any result other than a row or done, including busy once the timeout has passed, throws.
        const int result = sqlite3_step(m_statement);
        if (result == SQLITE_ROW)
            return true;
        if (result != SQLITE_DONE)
            Fail(m_db, "a statement failed");
        return false;
    }
    // Makes the statement ready to run again with new parameters.
    void Reset()
    {
        // sqlite3_reset alone keeps the old parameters; clearing them means a missed Bind stores
        // NULL, not the previous row's value.
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
    }
    std::int64_t Integer(int column) { return sqlite3_column_int64(m_statement, column); }
    std::string Bytes(int column)
    {
        const void* data = sqlite3_column_blob(m_statement, column);
        const int size = sqlite3_column_bytes(m_statement, column);
        // A NULL or zero-length value comes back as an empty string, because SQLite then returns a
        // null pointer.
        return data != nullptr ? std::string(static_cast<const char*>(data), static_cast<std::size_t>(size)) : "";
    }

private:
    void Check(int result)
    {
        if (result != SQLITE_OK)
            Fail(m_db, "cannot bind a parameter");
    }

    sqlite3* m_db;
    sqlite3_stmt* m_statement = nullptr;
};

// The time a batch is stored, in nanoseconds since the epoch.
std::int64_t RealTimeNow()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // For example, 1 s and 5 ns give 1'000'000'005; a signed 64-bit count of nanoseconds covers
    // about 292 years on either side of the epoch.
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

} // namespace

ItemDatabase::ItemDatabase(const std::filesystem::path& file)
{
    // NOMUTEX leaves the connection without SQLite's own locking, so m_mutex has to serialise
    // every use of it.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(file.c_str(), &m_db, flags, nullptr) != SQLITE_OK) {
        const std::string message = "cannot open " + file.string() + ": " + sqlite3_errmsg(m_db);
        // The handle is closed even though the open failed, because SQLite may still have
        // allocated one to carry the error.
        sqlite3_close(m_db);
        throw std::runtime_error(message);
    }
    // While another connection holds the file, statements wait up to 5000 ms before failing as
    // busy.
    sqlite3_busy_timeout(m_db, 5000);
    try {
        // The order matters. The schema creates any missing tables, AddBatchColumns then brings an
        // existing journal_batches up to date, and only after that can MoveRowJournal insert
        // batches that fill recorded_at.
        Execute(kSchema);
        AddBatchColumns();
        MoveRowJournal();
    } catch (...) {
        // A constructor that throws never runs its destructor, so the handle is closed here
        // instead.
        sqlite3_close(m_db);
        throw;
    }
}

ItemDatabase::~ItemDatabase()
{
    sqlite3_close(m_db);
}

std::vector<StoredItem> ItemDatabase::LoadItems()
{
    std::lock_guard lock(m_mutex);
    // Items come back in ascending id.
    Statement statement(m_db, "SELECT id, category, path, state FROM items ORDER BY id");
    std::vector<StoredItem> items;
    while (statement.Step()) {
        items.push_back({statement.Integer(0), static_cast<ItemCategory>(statement.Integer(1)), statement.Bytes(2),
                         static_cast<ItemState>(statement.Integer(3))});
    }
    return items;
}

std::int64_t ItemDatabase::InsertItem(ItemCategory category, std::string_view path, ItemState state)
{
    std::lock_guard lock(m_mutex);
    // Paths are stored as text so that COLLATE NOCASE (ASCII letters only,
    // as everywhere in the daemon) keeps one entry per path and category.
    Statement statement(m_db, "INSERT INTO items (category, path, state) VALUES (?1, ?2, ?3)");
    // A second item with the same category and a path that differs only in ASCII case breaks the
    // UNIQUE constraint, and Step throws.
    statement.Bind(1, category).BindText(2, path).Bind(3, state).Step();
    return sqlite3_last_insert_rowid(m_db);
}

void ItemDatabase::InsertItem(std::int64_t id, ItemCategory category, std::string_view path, ItemState state)
{
    std::lock_guard lock(m_mutex);
    // The caller chooses the id; an id already in use breaks the primary key and throws.
    Statement statement(m_db, "INSERT INTO items (id, category, path, state) VALUES (?1, ?2, ?3, ?4)");
    statement.Bind(1, id).Bind(2, category).BindText(3, path).Bind(4, state).Step();
}

std::int64_t ItemDatabase::LargestItemId()
{
    std::lock_guard lock(m_mutex);
    // sqlite_sequence remembers ids of items since removed, so none is reused.
    Statement statement(m_db, "SELECT max(coalesce((SELECT max(id) FROM items), 0), "
                              "coalesce((SELECT max(item) FROM journal_batches), 0), "
                              "coalesce((SELECT max(item) FROM journal_roots), 0), "
                              "coalesce((SELECT max(item) FROM remounts), 0), "
                              "coalesce((SELECT seq FROM sqlite_sequence WHERE name = 'items'), 0))");
    // For example, items up to 7, journal batches naming item 12 and a sqlite_sequence of 15 give
    // 15. An empty store gives 0.
    return statement.Step() ? statement.Integer(0) : 0;
}

// Runs work inside one write transaction, with m_mutex already held by the caller. BEGIN IMMEDIATE
// takes the write lock at the start, so the transaction cannot fail later for want of it. On any
// exception, the result of the rollback is ignored and the original exception goes on.
template <typename Work>
void ItemDatabase::InTransaction(Work&& work)
{
    Execute("BEGIN IMMEDIATE");
    try {
        work();
        Execute("COMMIT");
    } catch (...) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void ItemDatabase::InsertBatches(std::span<const JournalEntry> entries)
{
    // Expects the caller to hold the mutex, or to be the constructor, and to have opened a
    // transaction.
    Statement statement(m_db, "INSERT INTO journal_batches (item, entries, recorded_at) VALUES (?1, ?2, ?3)");
    // Taken before the changes of these entries are made: each of them then
    // has a later change time.
    const std::int64_t now = RealTimeNow();
    // One row for each run of entries of one item.
    std::size_t start = 0;
    while (start < entries.size()) {
        std::size_t end = start + 1;
        // Only consecutive entries are grouped: items A, A, B, A give three rows, with A's last
        // entry in a batch of its own.
        while (end < entries.size() && entries[end].item == entries[start].item)
            ++end;
        statement.Bind(1, entries[start].item)
            .Bind(2, EncodeJournalBatch(entries.subspan(start, end - start)))
            .Bind(3, now)
            .Step();
        // Resetting and rebinding reuses one prepared statement for every row.
        statement.Reset();
        start = end;
    }
}

void ItemDatabase::RecordJournal(std::span<const JournalEntry> entries)
{
    std::lock_guard lock(m_mutex);
    // Every run in the call commits together, so a crash keeps either all of the call's batches or
    // none of them.
    InTransaction([&] { InsertBatches(entries); });
}

void ItemDatabase::ForgetJournal(std::span<const JournalEntry> entries)
{
    // Entries are grouped by item before the mutex is taken, so each item's batches are read and
    // rewritten only once.
    std::unordered_map<std::int64_t, std::unordered_set<InodeKey, InodeKeyHash>> forgotten;
    for (const JournalEntry& entry : entries)
        forgotten[entry.item].insert(entry.key);
    std::lock_guard lock(m_mutex);
    // The rewrites of all items share one transaction, so a failure leaves every batch as it was.
    InTransaction([&] {
        for (const auto& [item, keys] : forgotten)
            ForgetInBatches(item, keys);
    });
}

// Rewrites the batches of `item` without the entries of `keys`.
void ItemDatabase::ForgetInBatches(std::int64_t item, const std::unordered_set<InodeKey, InodeKeyHash>& keys)
{
    // Read first, change afterwards: rows change only once the reading is done.
    std::vector<std::pair<std::int64_t, std::vector<JournalEntry>>> changed;
    // Settled batches are left alone, whatever they contain.
    Statement select(m_db, "SELECT seq, entries FROM journal_batches WHERE item = ?1 AND damage_settled = 0 ORDER BY seq");
    select.Bind(1, item);
    while (select.Step()) {
        bool damaged = false;
        std::vector<JournalEntry> kept = DecodeJournalBatch(item, select.Bytes(1), &damaged);
        // A damaged value is kept as it is: rewriting it would lose what is
        // left of it after the damage.
        if (damaged)
            continue;
        // Only a batch that lost at least one entry is rewritten; the others stay untouched.
        if (std::erase_if(kept, [&](const JournalEntry& entry) { return keys.contains(entry.key); }) > 0)
            changed.emplace_back(select.Integer(0), std::move(kept));
    }
    Statement update(m_db, "UPDATE journal_batches SET entries = ?2 WHERE seq = ?1");
    Statement remove(m_db, "DELETE FROM journal_batches WHERE seq = ?1");
    for (const auto& [seq, kept] : changed) {
        // A batch left with no entries is deleted rather than stored empty.
        Statement& change = kept.empty() ? remove : update;
        change.Bind(1, seq);
        if (!kept.empty())
            change.Bind(2, EncodeJournalBatch(kept));
        change.Step();
        change.Reset();
    }
}

std::vector<JournalEntry> ItemDatabase::LoadJournal(std::vector<DamagedBatch>* damaged)
{
    std::lock_guard lock(m_mutex);
    // Settled batches are skipped, and a batch stored without a time reports 0.
    Statement statement(m_db, "SELECT seq, item, entries, coalesce(recorded_at, 0) FROM journal_batches "
                              "WHERE damage_settled = 0 ORDER BY seq");
    std::vector<JournalEntry> entries;
    while (statement.Step()) {
        bool broken = false;
        std::vector<JournalEntry> batch = DecodeJournalBatch(statement.Integer(1), statement.Bytes(2), &broken);
        // A damaged batch is reported with its seq, its item, its time and the number of entries
        // decoded from it, and those entries are still returned with the rest.
        if (broken && damaged != nullptr)
            damaged->push_back({statement.Integer(0), statement.Integer(1), statement.Integer(3), batch.size()});
        entries.insert(entries.end(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
    }
    return entries;
}

void ItemDatabase::SettleDamagedBatches(std::span<const std::int64_t> rows)
{
    std::lock_guard lock(m_mutex);
    InTransaction([&] {
        // Settled batches stay in the table, but from then on LoadJournal and ForgetInBatches skip
        // them.
        Statement statement(m_db, "UPDATE journal_batches SET damage_settled = 1 WHERE seq = ?1");
        for (const std::int64_t row : rows) {
            statement.Bind(1, row).Step();
            statement.Reset();
        }
    });
}

// Stores written before batches had a time and a settled mark get both
// columns; their batches' time stays unknown.
void ItemDatabase::AddBatchColumns()
{
    bool hasTime = false;
    bool hasSettled = false;
    {
        // The column query runs in its own block, so its statement is finalized before any ALTER
        // TABLE runs.
        Statement columns(m_db, "SELECT name FROM pragma_table_info('journal_batches')");
        while (columns.Step()) {
            const std::string name = columns.Bytes(0);
            hasTime = hasTime || name == "recorded_at";
            hasSettled = hasSettled || name == "damage_settled";
        }
    }
    if (!hasTime)
        Execute("ALTER TABLE journal_batches ADD COLUMN recorded_at INTEGER");
    if (!hasSettled)
        Execute("ALTER TABLE journal_batches ADD COLUMN damage_settled INTEGER NOT NULL DEFAULT 0");
}

// Stores written before batches kept one row per inode in a "journal"
// table: its entries move into batches, in their order, once.
void ItemDatabase::MoveRowJournal()
{
    // Without a "journal" table there is nothing to move, so the move happens at most once per
    // store.
    if (!Statement(m_db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'journal'").Step())
        return;
    // Copying the rows and dropping the table share one transaction: a failure leaves the old
    // table in place for the next start, and the entries never end up stored twice.
    InTransaction([&] {
        Statement statement(m_db, "SELECT item, device, inode, path, flags FROM journal ORDER BY seq");
        std::vector<JournalEntry> entries;
        while (statement.Step()) {
            JournalEntry entry;
            entry.item = statement.Integer(0);
            entry.key.device = static_cast<dev_t>(statement.Integer(1));
            entry.key.inode = static_cast<ino_t>(statement.Integer(2));
            entry.path = statement.Bytes(3);
            entry.flags = static_cast<unsigned int>(statement.Integer(4));
            entries.push_back(std::move(entry));
        }
        InsertBatches(entries);
        Execute("DROP TABLE journal");
    });
}

void ItemDatabase::RecordRemount(const RemountEntry& entry)
{
    std::lock_guard lock(m_mutex);
    // The (item, mount) primary key makes a repeated record a no-op.
    Statement(m_db, "INSERT OR IGNORE INTO remounts (item, mount) VALUES (?1, ?2)")
        .Bind(1, entry.item)
        .Bind(2, entry.mountPoint)
        .Step();
}

void ItemDatabase::ForgetRemount(std::int64_t item)
{
    std::lock_guard lock(m_mutex);
    // Forgets every mount recorded for the item.
    Statement(m_db, "DELETE FROM remounts WHERE item = ?1").Bind(1, item).Step();
}

std::vector<RemountEntry> ItemDatabase::LoadRemounts()
{
    std::lock_guard lock(m_mutex);
    Statement statement(m_db, "SELECT item, mount FROM remounts ORDER BY rowid");
    std::vector<RemountEntry> entries;
    while (statement.Step())
        entries.push_back(RemountEntry{statement.Integer(0), statement.Bytes(1)});
    return entries;
}

void ItemDatabase::RecordRoot(const RootEntry& entry)
{
    std::lock_guard lock(m_mutex);
    // Each item has one root: a new record replaces the old one.
    Statement(m_db, "INSERT OR REPLACE INTO journal_roots (item, path, device, inode, handle) VALUES (?1, ?2, ?3, ?4, ?5)")
        .Bind(1, entry.item)
        .Bind(2, entry.path)
        .Bind(3, static_cast<std::int64_t>(entry.key.device))
        .Bind(4, static_cast<std::int64_t>(entry.key.inode))
        .Bind(5, entry.handle)
        .Step();
}

void ItemDatabase::ForgetRoot(std::int64_t item)
{
    std::lock_guard lock(m_mutex);
    Statement(m_db, "DELETE FROM journal_roots WHERE item = ?1").Bind(1, item).Step();
}

std::vector<RootEntry> ItemDatabase::LoadRoots()
{
    std::lock_guard lock(m_mutex);
    // Roots come back ordered by item.
    Statement statement(m_db, "SELECT item, path, device, inode, handle FROM journal_roots ORDER BY item");
    std::vector<RootEntry> roots;
    while (statement.Step()) {
        RootEntry root;
        root.item = statement.Integer(0);
        root.path = statement.Bytes(1);
        root.key = InodeKey{static_cast<dev_t>(statement.Integer(2)), static_cast<ino_t>(statement.Integer(3))};
        root.handle = statement.Bytes(4);
        roots.push_back(std::move(root));
    }
    return roots;
}

void ItemDatabase::DeleteItem(std::int64_t id)
{
    std::lock_guard lock(m_mutex);
    // Deleting an item leaves its journal batches, roots and remounts in place.
    Statement(m_db, "DELETE FROM items WHERE id = ?1").Bind(1, id).Step();
}

void ItemDatabase::UpdateState(std::int64_t id, ItemState state)
{
    std::lock_guard lock(m_mutex);
    Statement(m_db, "UPDATE items SET state = ?2 WHERE id = ?1").Bind(1, id).Bind(2, state).Step();
}

void ItemDatabase::UpdateAllStates(ItemState state, std::span<const std::pair<std::int64_t, ItemState>> kept)
{
    std::lock_guard lock(m_mutex);
    // One transaction, so readers never see the items switched while the kept ones are not yet
    // restored.
    InTransaction([&] {
        // Only rows that differ are updated, and then each kept pair restores its own state. For
        // example, setting 0 with (4, 1) kept leaves every item at 0 except item 4, which stays at
        // 1.
        Statement(m_db, "UPDATE items SET state = ?1 WHERE state <> ?1").Bind(1, state).Step();
        for (const auto& [id, own] : kept)
            Statement(m_db, "UPDATE items SET state = ?2 WHERE id = ?1").Bind(1, id).Bind(2, own).Step();
    });
}

std::optional<std::string> ItemDatabase::PasswordHash()
{
    return Setting("password_hash");
}

void ItemDatabase::SetPasswordHash(std::string_view hash)
{
    SetSetting("password_hash", hash);
}

void ItemDatabase::RecordDenials(std::span<const DenialEntry> entries, std::int64_t keep)
{
    std::lock_guard lock(m_mutex);
    InTransaction([&] {
        Statement insert(m_db, "INSERT INTO denials (time, pid, uid, exec, path, executable) "
                               "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
        for (const DenialEntry& entry : entries) {
            insert.Bind(1, entry.time)
                .Bind(2, static_cast<std::int64_t>(entry.pid))
                .Bind(3, static_cast<std::int64_t>(entry.uid))
                .Bind(4, std::int64_t{entry.exec ? 1 : 0})
                .Bind(5, std::string_view(entry.path))
                .Bind(6, std::string_view(entry.executable))
                .Step();
            insert.Reset();
        }
        // Ids grow by one per row, so this keeps exactly the newest `keep`.
        Statement trim(m_db, "DELETE FROM denials WHERE id <= (SELECT max(id) FROM denials) - ?1");
        // For example, a keep of 10'000 and a newest id of 10'005 delete ids up to 5, leaving
        // 10'000 rows.
        trim.Bind(1, keep).Step();
    });
}

std::vector<DenialEntry> ItemDatabase::LoadDenials()
{
    std::lock_guard lock(m_mutex);
    // Newest first.
    Statement statement(m_db, "SELECT time, pid, uid, exec, path, executable FROM denials ORDER BY id DESC");
    std::vector<DenialEntry> entries;
    while (statement.Step()) {
        entries.push_back({statement.Integer(0), static_cast<std::uint32_t>(statement.Integer(1)),
                           static_cast<std::uint32_t>(statement.Integer(2)), statement.Integer(3) != 0,
                           statement.Bytes(4), statement.Bytes(5)});
    }
    return entries;
}

void ItemDatabase::RecordTampering(std::span<const TamperEntry> entries, std::int64_t keep)
{
    std::lock_guard lock(m_mutex);
    InTransaction([&] {
        Statement insert(m_db, "INSERT INTO tampering (time, pid, uid, kind, outcome, device, inode, path, target, "
                               "executable) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
        for (const TamperEntry& entry : entries) {
            insert.Bind(1, entry.time)
                .Bind(2, static_cast<std::int64_t>(entry.pid))
                .Bind(3, static_cast<std::int64_t>(entry.uid))
                .Bind(4, static_cast<std::int64_t>(entry.kind))
                .Bind(5, static_cast<std::int64_t>(entry.outcome))
                .Bind(6, static_cast<std::int64_t>(entry.device))
                .Bind(7, static_cast<std::int64_t>(entry.inode))
                .Bind(8, std::string_view(entry.path))
                .Bind(9, std::string_view(entry.target))
                .Bind(10, std::string_view(entry.executable))
                .Step();
            insert.Reset();
        }
        // Ids grow by one per row, so this keeps exactly the newest `keep`.
        Statement trim(m_db, "DELETE FROM tampering WHERE id <= (SELECT max(id) FROM tampering) - ?1");
        // Trims to the newest keep rows, the same way the denials are trimmed.
        trim.Bind(1, keep).Step();
    });
}

std::vector<TamperEntry> ItemDatabase::LoadTampering()
{
    std::lock_guard lock(m_mutex);
    Statement statement(m_db, "SELECT time, pid, uid, kind, outcome, device, inode, path, target, executable "
                              "FROM tampering ORDER BY id DESC");
    std::vector<TamperEntry> entries;
    while (statement.Step()) {
        // Kind and outcome are checked while still integers, so no row is cast into an enum value
        // the code does not know.
        const auto kind = statement.Integer(3);
        const auto outcome = statement.Integer(4);
        if (kind < 0 || kind > kLastTamperKind || outcome < 0 || outcome > kLastTamperOutcome)
            continue;  // written by a later version
        TamperEntry entry;
        entry.time = statement.Integer(0);
        entry.pid = static_cast<std::uint32_t>(statement.Integer(1));
        entry.uid = static_cast<std::uint32_t>(statement.Integer(2));
        entry.kind = static_cast<TamperKind>(kind);
        entry.outcome = static_cast<TamperOutcome>(outcome);
        entry.device = static_cast<std::uint64_t>(statement.Integer(5));
        entry.inode = static_cast<std::uint64_t>(statement.Integer(6));
        entry.path = statement.Bytes(7);
        entry.target = statement.Bytes(8);
        entry.executable = statement.Bytes(9);
        entries.push_back(std::move(entry));
    }
    return entries;
}

void ItemDatabase::Execute(const char* sql)
{
    char* error = nullptr;
    // The message SQLite allocated is copied and freed before throwing.
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error != nullptr ? error : "unknown error";
        sqlite3_free(error);
        throw std::runtime_error("database error: " + message);
    }
}

std::optional<std::string> ItemDatabase::Setting(const char* name)
{
    std::lock_guard lock(m_mutex);
    Statement statement(m_db, "SELECT value FROM settings WHERE name = ?1");
    statement.BindText(1, name);
    // A missing setting gives none; an existing one gives its bytes, which may be empty.
    if (!statement.Step())
        return std::nullopt;
    return statement.Bytes(0);
}

void ItemDatabase::SetSetting(const char* name, std::string_view value)
{
    std::lock_guard lock(m_mutex);
    // The first write inserts the name, and later writes replace its value.
    Statement statement(m_db, "INSERT INTO settings (name, value) VALUES (?1, ?2) "
                              "ON CONFLICT (name) DO UPDATE SET value = excluded.value");
    statement.BindText(1, name).Bind(2, value).Step();
}
