#include "store/TemporaryRelease.h"

#include "protocol/ControlCodes.h"
#include "protocol/AsciiCase.h"
#include "protocol/ItemRecords.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

// The lists in the order a release walks them: drives, then folders, then files.
constexpr std::array<ItemCategory, kCategoryCount> kReleaseOrder{FullDrive,   WriteDrive, FullFolder,
                                                                 WriteFolder, FullFile,   WriteFile};

// The record paths of one list that cover the target, in list order.
struct CoveringStep {
    ItemCategory category = NoCategory;
    std::vector<std::string> paths;
};

// Everything one release or restore sends, copied out of the lists under their
// lock so that the daemon is talked to without it.
struct CoveringRecords {
    std::string scrambled;
    std::array<CoveringStep, kCategoryCount> steps;
};

// The target's drive letter. Codes above 'Z' lose 32, so a lower-case letter
// that escaped the upper-casing still names its drive; any other character
// names no drive.
char DriveLetterOf(std::string_view upperTarget)
{
    if (upperTarget.empty())
        return '\0';
    const auto code = static_cast<unsigned char>(upperTarget.front());
    return static_cast<char>(code > 'Z' ? code - 32 : code);
}

// Only the first unpaused drive item of the letter counts; it is sent as the
// letter alone.
void CollectDrive(const ItemList& list, char letter, std::vector<std::string>& paths)
{
    const bool found = std::any_of(list.begin(), list.end(), [letter](const ProtectedItem& item) {
        return !IsPausedState(item.State()) && !item.Path().empty() && ToAsciiUpper(item.Path().front()) == letter;
    });
    if (found)
        paths.emplace_back(1, letter);
}

// Every unpaused item whose path begins the target, sent upper-cased. A folder
// path ends in a backslash, so it covers the folder and everything below it.
void CollectPrefixes(const ItemList& list, std::string_view upperTarget, std::vector<std::string>& paths)
{
    for (const ProtectedItem& item : list)
        if (!IsPausedState(item.State()) && StartsWithIgnoringAsciiCase(upperTarget, item.Path()))
            paths.push_back(ToAsciiUpper(item.Path()));
}

CoveringRecords TakeCovering(const ItemListsSource& source, std::string_view target)
{
    const std::string upperTarget = ToAsciiUpper(target);
    const char letter = DriveLetterOf(upperTarget);
    CoveringRecords records;
    std::scoped_lock lock(source.mutex);
    records.scrambled = std::string(source.scrambled());
    for (std::size_t i = 0; i < kReleaseOrder.size(); ++i) {
        CoveringStep& step = records.steps[i];
        step.category = kReleaseOrder[i];
        if (IsDriveCategory(step.category))
            CollectDrive(source.lists[step.category], letter, step.paths);
        else
            CollectPrefixes(source.lists[step.category], upperTarget, step.paths);
    }
    return records;
}

// A record whose last digit, the state, is set to 0: the item protected again.
std::string PutBackRecord(std::string record)
{
    record.back() = '0';
    return record;
}

// Sends a record that puts protection back, and once more if the daemon
// refused it; true when it was taken.
bool SendPutBack(const std::string& record, const SendRecord& send)
{
    return send(IOCTL_SET_ITEM_STATE, record) || send(IOCTL_SET_ITEM_STATE, record);
}

// What a release achieved: whether it went through, and the records the daemon
// took, which are what must be put back when it did not.
struct LiftOutcome {
    bool ok = true;
    std::vector<std::string> lifted;
};

LiftOutcome Lift(const CoveringRecords& records, const SendRecord& send)
{
    LiftOutcome outcome;
    for (const CoveringStep& step : records.steps) {
        for (const std::string& path : step.paths) {
            std::string record = FormatStateRecord(path, records.scrambled, step.category, Paused);
            outcome.ok = send(IOCTL_SET_ITEM_STATE, record);
            if (outcome.ok) {
                outcome.lifted.push_back(std::move(record));
                continue;
            }
            // A refused item should still be protected; this record makes sure,
            // and its answer changes nothing that follows.
            send(IOCTL_SET_ITEM_STATE, PutBackRecord(std::move(record)));
        }
        // Within a list a refusal followed by an acceptance goes on; only the
        // last answer of the list decides. A drive list sends one record at
        // most, so a refused drive ends the release at once.
        if (!outcome.ok)
            return outcome;
    }
    return outcome;
}

// Sends every record; true when each was taken at its first or second try.
bool PutBackAll(const std::vector<std::string>& records, const SendRecord& send)
{
    bool allTaken = true;
    for (const std::string& record : records)
        allTaken = SendPutBack(PutBackRecord(record), send) && allTaken;
    return allTaken;
}

bool Restore(const CoveringRecords& records, const SendRecord& send)
{
    std::vector<std::string> all;
    for (const CoveringStep& step : records.steps)
        for (const std::string& path : step.paths)
            all.push_back(FormatStateRecord(path, records.scrambled, step.category, Protected));
    return PutBackAll(all, send);
}

} // namespace

CoveringResult ReleaseCovering(const ItemListsSource& source, std::string_view target, ItemState state,
                               const SendRecord& send)
{
    const CoveringRecords records = TakeCovering(source, target);
    if (!IsPausedState(state))
        return Restore(records, send) ? CoveringResult::Done : CoveringResult::LeftLifted;
    const LiftOutcome outcome = Lift(records, send);
    if (outcome.ok)
        return CoveringResult::Done;
    return PutBackAll(outcome.lifted, send) ? CoveringResult::Refused : CoveringResult::LeftLifted;
}
