#pragma once

#include "platform/DriveMap.h"
#include "protocol/QueryAnswers.h"
#include "protocol/TamperAnswers.h"

#include <string>
#include <vector>

// How ostrelctl shows the tamperings with write-protected items: one line
// of `log` (plain or JSON) per record, and their counts for `status`.
std::string TamperTextLine(const TamperEntry& entry);
std::string TamperJsonLine(const TamperEntry& entry);

// "tampering: N since ostreld started, M recorded" and a line per item with any.
std::string TamperStatusText(const DriveMap& drives, const std::vector<ItemStateEntry>& items,
                             const TamperingAnswer& tampering);
// The same as a JSON object.
std::string TamperStatusJson(const DriveMap& drives, const std::vector<ItemStateEntry>& items,
                             const TamperingAnswer& tampering);
