/*
 * Builds the output of the log command and parses the time that --since names. RunLog parses
 * --since before asking for the password, so a bad value ends with a usage status without a
 * prompt. It then unlocks, fetches denials and tamperings, and either hands them to FollowLog or
 * merges them oldest first through MergedLog and prints text lines or a JSON array. ParseSince
 * tries "@SECONDS", then a relative count (RelativeSince), then a local date (DateSince).
 * DenialInItem is the path match that status uses to count denials per item.
 */
#include "DenialCommands.h"

#include "CtlFailure.h"
#include "ItemTable.h"
#include "TamperLines.h"
#include "LogFollow.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

namespace {

// Only a whole, non-negative decimal passes, because from_chars must consume every byte: "12x",
// "-3" and an empty text all give none.
std::optional<std::int64_t> Number(std::string_view text)
{
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0)
        return std::nullopt;
    return value;
}

std::optional<std::int64_t> RelativeSince(std::string_view text, std::time_t now)
{
    // At least one digit and the unit letter are needed, so "m" alone is rejected here.
    if (text.size() < 2)
        return std::nullopt;
    const auto count = Number(text.substr(0, text.size() - 1));
    if (!count)
        return std::nullopt;
    std::int64_t unit = 0;
    switch (text.back()) {
    case 's': unit = 1; break;
    case 'm': unit = 60; break;
    case 'h': unit = 3600; break;
    case 'd': unit = 86400; break;
    default: return std::nullopt;
    }
    // With now at 10000, "2h" gives 10000 - 2 * 3600 = 2800, and "15m" gives 10000 - 900 = 9100.
    return static_cast<std::int64_t>(now) - *count * unit;
}

std::optional<std::int64_t> DateSince(std::string_view text)
{
    // strptime needs a NUL-terminated string, which a string_view does not promise.
    const std::string owned(text);
    // The formats go from most to least precise; a format counts only when strptime consumes the
    // whole text, so a date with hours and minutes fails both seconds forms and matches the third.
    for (const char* format : {"%Y-%m-%d %H:%M:%S", "%Y-%m-%dT%H:%M:%S", "%Y-%m-%d %H:%M", "%Y-%m-%dT%H:%M",
                               "%Y-%m-%d"}) {
        std::tm parts{};
        const char* end = ::strptime(owned.c_str(), format, &parts);
        if (end == nullptr || *end != '\0')
            continue;
        // -1 lets mktime work out daylight saving for the local date; the zeroed field would
        // otherwise claim standard time.
        parts.tm_isdst = -1;
        const std::time_t time = std::mktime(&parts);
        // mktime returns -1 on failure, and then the next format is tried.
        if (time != static_cast<std::time_t>(-1))
            return static_cast<std::int64_t>(time);
    }
    return std::nullopt;
}

std::string UidText(std::uint32_t uid)
{
    return uid == DenialEntry::kUnknownUid ? "?" : std::to_string(uid);
}

// One JSON object without a line end; an unknown uid and an empty executable become null, and the
// exec flag picks "exec" or "open".
std::string JsonLine(const DenialEntry& entry)
{
    return "{\"time\":" + std::to_string(entry.time) + ",\"pid\":" + std::to_string(entry.pid) +
           ",\"uid\":" + (entry.uid == DenialEntry::kUnknownUid ? std::string("null") : std::to_string(entry.uid)) +
           ",\"kind\":" + (entry.exec ? "\"exec\"" : "\"open\"") + ",\"path\":" + JsonString(entry.path) +
           ",\"executable\":" + (entry.executable.empty() ? std::string("null") : JsonString(entry.executable)) +
           "}";
}

// Unlike the JSON form, the text line carries its own newline, because RunLog joins text lines
// with nothing between them.
std::string TextLine(const DenialEntry& entry)
{
    return LocalTime(entry.time) + "  " + (entry.exec ? "exec" : "open") + "  pid " + std::to_string(entry.pid) +
           "  uid " + UidText(entry.uid) + "  " + (entry.executable.empty() ? "?" : entry.executable) + "  " +
           entry.path + "\n";
}

} // namespace

// Each input arrives newest first, so reading it in reverse yields two ascending runs, and middle
// marks where the second begins. inplace_merge is stable, so a denial stays ahead of a tampering
// with the same second. For denial times [30, 10] and tampering [20], lines become 10, 30 | 20,
// which merge to 10, 20, 30.
std::vector<LogLine> MergedLog(std::span<const DenialEntry> denials, std::span<const TamperEntry> tampering, bool json)
{
    std::vector<LogLine> lines;
    lines.reserve(denials.size() + tampering.size());
    for (auto entry = denials.rbegin(); entry != denials.rend(); ++entry)
        lines.push_back({entry->time, json ? JsonLine(*entry) : TextLine(*entry)});
    const auto middle = static_cast<std::ptrdiff_t>(lines.size());
    for (auto entry = tampering.rbegin(); entry != tampering.rend(); ++entry)
        lines.push_back({entry->time, json ? TamperJsonLine(*entry) : TamperTextLine(*entry)});
    std::inplace_merge(lines.begin(), lines.begin() + middle, lines.end(),
                       [](const LogLine& a, const LogLine& b) { return a.time < b.time; });
    return lines;
}

std::string LocalTime(std::int64_t seconds)
{
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    char text[32] = "";
    // When localtime_r fails, the buffer stays empty and an empty string is returned.
    if (::localtime_r(&time, &parts) != nullptr)
        std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

std::optional<std::int64_t> ParseSince(std::string_view text, std::time_t now)
{
    // An "@" prefix is decided here alone: "@abc" gives none without trying the other forms.
    if (text.starts_with('@'))
        return Number(text.substr(1));
    if (auto relative = RelativeSince(text, now))
        return relative;
    return DateSince(text);
}

bool DenialInItem(std::string_view denialPath, ItemCategory category, std::string_view hostPath)
{
    // An item without a host path (untranslatable or unmapped) matches no denial.
    if (hostPath.empty())
        return false;
    // Files need an exact match; only folders and drives match by prefix.
    if (!IsFolderCategory(category) && !IsDriveCategory(category))
        return denialPath == hostPath;
    // A folder's host path ends in a slash; the folder itself is named
    // without one.
    return denialPath.starts_with(hostPath) ||
           (hostPath.ends_with('/') && denialPath == hostPath.substr(0, hostPath.size() - 1));
}

// Oldest first, as a log reads; records before --since are left out.
int RunLog(CtlContext& context)
{
    // Parsed before UnlockWithPassword so a bad value fails without a password prompt.
    std::optional<std::int64_t> since;
    if (!context.arguments.since.empty()) {
        since = ParseSince(context.arguments.since, std::time(nullptr));
        if (!since)
            throw CtlFailure(kExitUsage, "log: --since takes 15m, 2h, 7d, 2026-12-13[ 08:30[:15]] or @SECONDS, not \"" +
                                             context.arguments.since + "\"");
    }
    UnlockWithPassword(context);
    const DenialsAnswer denials = context.link.Denials();
    const TamperingAnswer tampering = context.link.Tampering();
    // Follow mode gets the raw entries and the since bound, and does its own filtering.
    if (context.arguments.follow)
        return FollowLog(context, denials.entries, tampering.entries, since);
    std::string text = context.arguments.json ? "[" : "";
    bool first = true;
    for (const LogLine& line : MergedLog(denials.entries, tampering.entries, context.arguments.json)) {
        // Filtering happens after the merge, and first tracks the first line actually printed, so
        // skipped records never leave a leading comma.
        if (since && line.time < *since)
            continue;
        if (context.arguments.json)
            text += first ? "\n" : ",\n";
        text += line.text;
        first = false;
    }
    // With nothing to print, the JSON output is "[\n]\n".
    if (context.arguments.json)
        text += "\n]\n";
    context.out << text;
    // stored above the number of entries means the answer held only part of the records; this is
    // only a warning, and the status stays done.
    if (denials.entries.size() < denials.stored)
        context.err << "ostrelctl: " << denials.stored - denials.entries.size()
                    << " older records did not fit into one answer\n";
    if (tampering.entries.size() < tampering.stored)
        context.err << "ostrelctl: " << tampering.stored - tampering.entries.size()
                    << " older tamper records did not fit into one answer\n";
    return kExitDone;
}
