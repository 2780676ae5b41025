/*
 * Formats the daemon's tamper records for the log command, as a text line or a one-line JSON
 * object, and summarizes them per item for status. Unknown values are marked: a pid of 0 or a uid
 * equal to kUnknownUid shows as "?" in text and null in JSON, and an empty executable or target
 * becomes "?" or null, or is left out of the text line. Per-item counts test every record against
 * every listed item's host path, so a record counts once for each item DenialInItem says holds it.
 */
#include "TamperLines.h"

#include "DenialCommands.h"
#include "ItemTable.h"
#include "ItemTarget.h"

namespace {

std::string OutcomeText(TamperOutcome outcome)
{
    switch (outcome) {
    case TamperOutcome::Restored: return "flag restored";
    case TamperOutcome::Added: return "made immutable, now part of the item";
    case TamperOutcome::Lost: return "lost";
    case TamperOutcome::Failed: return "flag NOT restored";
    }
    return "";
}

std::string JsonNumberOrNull(bool known, std::uint64_t value)
{
    // An unknown value becomes null, so a reader can tell it apart from a real zero.
    return known ? std::to_string(value) : std::string("null");
}

std::string JsonTextOrNull(const std::string& text)
{
    // Empty text is treated as unknown here and written as null, not as "".
    return text.empty() ? std::string("null") : JsonString(text);
}

struct ItemCount {
    // Points into the items vector given to CountPerItem, so it must not outlive that vector.
    const ItemStateEntry* item;
    std::string host;
    std::size_t count;
};

std::vector<ItemCount> CountPerItem(const DriveMap& drives, const std::vector<ItemStateEntry>& items,
                                    const TamperingAnswer& tampering)
{
    std::vector<ItemCount> counted;
    for (const ItemStateEntry& item : items) {
        // HostPathOf gives "" when the drive map has no place for the item; the records are still
        // tested against that empty host path.
        ItemCount entry{&item, HostPathOf(drives, item.category, item.path), 0};
        for (const TamperEntry& record : tampering.entries)
            entry.count += DenialInItem(record.path, item.category, entry.host) ? 1 : 0;
        // Items with no record are left out, so status lists only items that have some.
        if (entry.count > 0)
            counted.push_back(std::move(entry));
    }
    return counted;
}

} // namespace

std::string TamperTextLine(const TamperEntry& entry)
{
    // A pid of 0 is read as unknown, in this line and in the JSON form alike.
    const bool known = entry.pid != 0;
    std::string line = LocalTime(entry.time) + "  " + std::string(TamperKindName(entry.kind)) + "  pid " +
                       (known ? std::to_string(entry.pid) : "?") + "  uid " +
                       (entry.uid == TamperEntry::kUnknownUid ? "?" : std::to_string(entry.uid)) + "  " +
                       (entry.executable.empty() ? "?" : entry.executable) + "  " + entry.path;
    if (!entry.target.empty())
        line += " -> " + entry.target;
    // The text line carries its own newline; the JSON line does not.
    return line + "  (" + OutcomeText(entry.outcome) + ")\n";
}

std::string TamperJsonLine(const TamperEntry& entry)
{
    return "{\"time\":" + std::to_string(entry.time) + ",\"pid\":" + JsonNumberOrNull(entry.pid != 0, entry.pid) +
           ",\"uid\":" + JsonNumberOrNull(entry.uid != TamperEntry::kUnknownUid, entry.uid) +
           ",\"kind\":" + JsonString(TamperKindName(entry.kind)) + ",\"path\":" + JsonString(entry.path) +
           ",\"executable\":" + JsonTextOrNull(entry.executable) + ",\"tamper\":{\"outcome\":" +
           JsonString(TamperOutcomeName(entry.outcome)) + ",\"target\":" + JsonTextOrNull(entry.target) +
           ",\"device\":" + std::to_string(entry.device) + ",\"inode\":" + std::to_string(entry.inode) + "}}";
}

std::string TamperStatusText(const DriveMap& drives, const std::vector<ItemStateEntry>& items,
                             const TamperingAnswer& tampering)
{
    std::string text = "tampering: " + std::to_string(tampering.sinceStart) + " since ostreld started, " +
                       std::to_string(tampering.stored) + " recorded (ostrelctl log lists them)\n";
    for (const ItemCount& entry : CountPerItem(drives, items, tampering))
        text += "  " + (entry.host.empty() ? entry.item->path : entry.host) + ": " + std::to_string(entry.count) +
                " recorded\n";
    return text;
}

std::string TamperStatusJson(const DriveMap& drives, const std::vector<ItemStateEntry>& items,
                             const TamperingAnswer& tampering)
{
    std::string text = "{\"since_start\":" + std::to_string(tampering.sinceStart) +
                       ",\"recorded\":" + std::to_string(tampering.stored) + ",\"items\":[";
    const std::vector<ItemCount> counted = CountPerItem(drives, items, tampering);
    for (std::size_t i = 0; i < counted.size(); ++i) {
        // Only the first object goes without a leading comma, so two items give "[{...},{...}]";
        // host_path is written as "" when empty.
        text += (i == 0 ? "{" : ",{") + std::string("\"category\":") +
                JsonString(CategoryName(counted[i].item->category)) + ",\"path\":" +
                JsonString(counted[i].item->path) + ",\"host_path\":" + JsonString(counted[i].host) +
                ",\"tamperings\":" + std::to_string(counted[i].count) + "}";
    }
    return text + "]}";
}
