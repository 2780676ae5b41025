/*
 * Turns sizes, drive space, drive types, times and states into the texts of the list's columns.
 * File sizes step by 1000 with truncating division. Drive space steps by 1024 and shows a
 * two-digit fraction for gigabytes. Times are converted to local time through localtime_r and
 * strftime.
 */
#include "listview/ItemTexts.h"

#include "platform/FolderEntries.h"

#include <ctime>

namespace {

constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kMiB = 1024 * kKiB;
constexpr std::uint64_t kGiB = 1024 * kMiB;

std::string WithUnit(std::uint64_t count, const char* unit)
{
    std::string text = std::to_string(count);
    text.append(unit);
    return text;
}

} // namespace

std::string FileSizeText(std::uint64_t size)
{
    // Division truncates: 1,999 gives "1 KB" and 999,999 gives "999 KB".
    if (size < 1000)
        return WithUnit(size, " Bytes");
    if (size < 1000 * 1000)
        return WithUnit(size / 1000, " KB");
    if (size < 1000 * 1000 * 1000)
        return WithUnit(size / (1000 * 1000), " MB");
    return WithUnit(size / (1000 * 1000 * 1000), " GB");
}

std::string SpaceText(std::uint64_t bytes)
{
    // Each bound reaches one step into the next unit: 1024 gives "1024Bytes", 1,049,599 gives
    // "1024KB" and 1,049,600 gives "1MB".
    if (bytes <= kKiB)
        return WithUnit(bytes, "Bytes");
    if (bytes < kMiB + kKiB)
        return WithUnit(bytes >> 10, "KB");
    if (bytes < kGiB + kMiB)
        return WithUnit(bytes >> 20, "MB");
    // The remainder is below 2^30, so a hundredfold of it cannot overflow.
    const std::uint64_t hundredths = ((bytes & (kGiB - 1)) * 100) >> 30;
    std::string text = std::to_string(bytes >> 30);
    text.push_back('.');
    text.push_back(static_cast<char>('0' + hundredths / 10));
    text.push_back(static_cast<char>('0' + hundredths % 10));
    text.append("GB");
    return text;
}

std::string DriveTypeText(int driveType)
{
    static constexpr const char* kNames[] = {"Unknown", "No root dir", "Removable", "Fixed",
                                             "Remote",  "CDRom",       "RamDisk"};
    if (driveType < 0 || driveType >= static_cast<int>(std::size(kNames)))
        return {};
    return kNames[driveType];
}

std::string ModifiedTimeText(std::int64_t secondsSinceEpoch)
{
    if (secondsSinceEpoch == kUnknownTime)
        return {};
    const std::time_t time = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm local{};
    // When localtime_r cannot convert the time, the column stays empty.
    if (::localtime_r(&time, &local) == nullptr)
        return {};
    char text[64];
    // strftime returns 0 when the text does not fit, which yields an empty string; this format
    // fits well within 64 bytes.
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return std::string(text, length);
}

std::string StateText(std::int32_t state)
{
    return state == 0 ? "Protected" : "Pause";
}
