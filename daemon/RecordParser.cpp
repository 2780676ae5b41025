/*
 * Turns the texts of requests into the readings that the handler checks, as views into the
 * caller's buffer, which must outlive them. A record is cut at its last comma into a code and a
 * body. The body is then cut at each comma close enough to its end to leave a password of at most
 * 29 bytes, longest path first. The change-password text is instead cut at every inner comma.
 */
#include "daemon/RecordParser.h"

#include "protocol/ItemCategory.h"
#include "protocol/ItemRecords.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::optional<int> ParseCode(std::string_view digits, std::size_t length)
{
    // The code must have exactly the expected number of digits: "03" passes for length 2, but "3"
    // does not.
    if (digits.size() != length)
        return std::nullopt;
    int code = 0;
    for (char c : digits) {
        if (!IsDigit(c))
            return std::nullopt;
        code = code * 10 + (c - '0');
    }
    return code;
}

// The splits of "path,password": only the last 30 bytes can hold the comma,
// because the password after it is at most 29 bytes.
std::vector<RecordSplit> SplitPathAndPassword(std::string_view body)
{
    std::vector<RecordSplit> splits;
    // For example, a 40-byte body gives lowest 10, so the commas tried are at indices 39 down to
    // 10. A comma at index 10 leaves a 29-byte password.
    const std::size_t lowest = body.size() > kMaxScrambledLength + 1 ? body.size() - kMaxScrambledLength - 1 : 0;
    // Counting down yields the longest path first. A comma as the last byte yields an empty
    // password.
    for (std::size_t comma = body.size(); comma-- > lowest;) {
        if (body[comma] != ',')
            continue;
        const std::string_view path = body.substr(0, comma);
        if (path.size() <= kMaxPathLength)
            splits.push_back({path, body.substr(comma + 1)});
    }
    return splits;
}

std::optional<ItemRecord> ParseRecord(std::string_view text, std::size_t codeLength)
{
    const std::size_t lastComma = text.rfind(',');
    if (lastComma == std::string_view::npos)
        return std::nullopt;
    // What follows the last comma is the code, so a code can never contain a comma.
    const auto code = ParseCode(text.substr(lastComma + 1), codeLength);
    if (!code)
        return std::nullopt;
    ItemRecord record{*code, SplitPathAndPassword(text.substr(0, lastComma))};
    if (record.splits.empty())
        return std::nullopt;
    return record;
}

} // namespace

std::optional<std::string_view> InputText(std::span<const std::uint8_t> input)
{
    for (std::size_t i = 0; i < input.size(); ++i)
        if (input[i] == 0)
            return std::string_view(reinterpret_cast<const char*>(input.data()), i);
    return std::nullopt;
}

std::optional<std::string_view> ParsePasswordText(std::string_view text)
{
    if (text.size() > kMaxScrambledLength)
        return std::nullopt;
    return text;
}

std::optional<ItemRecord> ParseItemRecord(std::string_view text)
{
    auto record = ParseRecord(text, 1);
    if (!record || !IsValidCategory(record->code))
        return std::nullopt;
    return record;
}

std::optional<ItemRecord> ParseStateRecord(std::string_view text)
{
    auto record = ParseRecord(text, 2);
    // For example, code 31 reads as category 3, state 1, while 32 is refused by the % 10 test.
    if (!record || !IsValidCategory(record->code / 10) || record->code % 10 > 1)
        return std::nullopt;
    return record;
}

std::vector<PasswordChangeSplit> ParsePasswordChange(std::string_view text)
{
    std::vector<PasswordChangeSplit> splits;
    // Four bytes is the shortest that can pass: "a,b,".
    if (text.size() < 4 || text.back() != ',')
        return splits;
    const std::string_view both = text.substr(0, text.size() - 1);
    // Starting at 1 and stopping before the last byte keeps both forms at least one byte long.
    // Rising comma positions put the readings with fewer commas in the current form first:
    // "a,b,c," reads as ("a","b,c") and then ("a,b","c").
    for (std::size_t comma = 1; comma + 1 < both.size(); ++comma) {
        if (both[comma] != ',')
            continue;
        const std::string_view current = both.substr(0, comma);
        const std::string_view replacement = both.substr(comma + 1);
        if (current.size() <= kMaxScrambledLength && replacement.size() <= kMaxScrambledLength)
            splits.push_back({current, replacement});
    }
    return splits;
}
