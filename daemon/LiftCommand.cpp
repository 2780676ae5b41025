/*
 * Lifts everything the store's journal records, while holding the data folder's lock. It loads the
 * journal, remounts and roots from the store into a fresh ItemEnforcer, then lifts each item the
 * enforcer reports as recorded. An exception from any step becomes one logged line and status 1.
 */
#include "daemon/LiftCommand.h"

#include "daemon/DatabaseJournal.h"
#include "daemon/ExclusiveLock.h"
#include "daemon/GuardedPaths.h"
#include "daemon/ItemDatabase.h"
#include "daemon/Log.h"
#include "daemon/enforce/ItemEnforcer.h"
#include "platform/DevicePath.h"

#include <exception>

namespace {

int LiftRecorded(const DataFolder& folder)
{
    ExclusiveLock folderLock;
    // When the lock cannot be taken, the store and the disk are left untouched and the command
    // returns 1.
    if (!folderLock.TryAcquire(folder.LockFile())) {
        LogLine("ostreld still serves " + folder.Path().string() + "; stop it before lifting");
        return 1;
    }
    ItemDatabase database(folder.DatabaseFile());
    DatabaseJournal journal(database);
    ItemEnforcer enforcer(journal, GuardedPaths(folder.Path(), DeviceSocketPath().parent_path(), OwnBinary()));
    std::vector<DamagedBatch> damaged;
    const std::vector<JournalEntry> entries = database.LoadJournal(&damaged);
    for (const DamagedBatch& batch : damaged)
        LogLine("JOURNAL DAMAGED: batch " + std::to_string(batch.row) + " of item " + std::to_string(batch.item) +
                " is kept; its lost inodes are looked for under the item's root");
    // Damaged batches go to Adopt along with the entries read before the damage, so those items
    // are still lifted.
    enforcer.Adopt(entries, database.LoadRemounts(), database.LoadRoots(), damaged);
    int status = 0;
    // A failure on one item does not stop the others; status only records that at least one lift
    // failed.
    for (const std::int64_t item : enforcer.RecordedItems()) {
        const EnforcementResult result = enforcer.Lift(item);
        if (!result.ok) {
            LogLine("item " + std::to_string(item) + " could not be lifted: " + result.reason);
            status = 1;
        }
    }
    LogLine(status == 0 ? "every protection is lifted" : "some protection is still in place");
    return status;
}

} // namespace

int RunLiftCommand(const DataFolder& folder)
{
    try {
        return LiftRecorded(folder);
    } catch (const std::exception& error) {
        LogLine(std::string("cannot lift: ") + error.what());
        return 1;
    }
}
