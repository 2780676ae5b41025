/*
 * Builds the comma-joined text records that carry an item to the daemon; the three formatters
 * differ only in the path they send and the number after the last comma.
 */
#include "protocol/ItemRecords.h"

namespace {

std::string JoinRecord(std::string_view path, std::string_view password, int code)
{
    std::string record;
    // Four extra bytes: two commas and a code of up to two digits.
    record.reserve(path.size() + password.size() + 4);
    record.append(path).append(1, ',').append(password).append(1, ',').append(std::to_string(code));
    return record;
}

} // namespace

int MakeStateCode(ItemCategory category, ItemState state)
{
    // For example FullFile (4) paused gives 41, and a state of 7 gives 41 too.
    return category * 10 + (state > Protected ? 1 : 0);
}

std::string_view RemoveRecordPath(std::string_view path)
{
    return path.size() == 3 ? path.substr(0, 1) : path;
}

std::string FormatAddRecord(std::string_view path, std::string_view password, ItemCategory category)
{
    return JoinRecord(path, password, category);
}

std::string FormatRemoveRecord(std::string_view path, std::string_view password, ItemCategory category)
{
    return JoinRecord(RemoveRecordPath(path), password, category);
}

std::string FormatStateRecord(std::string_view path, std::string_view password, ItemCategory category,
                              ItemState state)
{
    return JoinRecord(path, password, MakeStateCode(category, state));
}
