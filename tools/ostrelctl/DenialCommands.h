#pragma once

#include "CtlContext.h"
#include "protocol/DenialEntry.h"
#include "protocol/ItemCategory.h"
#include "protocol/TamperEntry.h"

#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string>
#include <string_view>
#include <vector>

int RunLog(CtlContext& context);

// One line of the log, of either record: a text line, or a JSON object
// without its line end.
struct LogLine {
    std::int64_t time;
    std::string text;
};

// Denials and tamperings, oldest first (each given newest first).
std::vector<LogLine> MergedLog(std::span<const DenialEntry> denials, std::span<const TamperEntry> tampering, bool json);

// The time --since names, in seconds since 1970: a count of seconds,
// minutes, hours or days before now ("90s", "15m", "2h", "7d"), a date and
// time in local time ("2026-12-13", "2026-12-13 08:30", "2026-12-13T08:30:15")
// or "@SECONDS". None when the text is none of these.
std::optional<std::int64_t> ParseSince(std::string_view text, std::time_t now);

// Seconds since 1970 as local time, "2026-12-13 08:30:15".
std::string LocalTime(std::int64_t seconds);

// The denials whose path lies in the item, counted for status.
bool DenialInItem(std::string_view denialPath, ItemCategory category, std::string_view hostPath);
