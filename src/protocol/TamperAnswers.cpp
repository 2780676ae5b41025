/*
 * Encodes and decodes the answer of the tampering query: a 12-byte header of the count since start
 * and the records stored, then records of fixed fields followed by three length-prefixed texts.
 * AppendTampering checks every limit before writing, so a refused record leaves out unchanged, and
 * DecodeTampering rejects the whole answer on any bad record.
 */
#include "protocol/TamperAnswers.h"

#include "protocol/AnswerBytes.h"
#include "protocol/LittleEndian.h"
#include "protocol/QueryAnswers.h"

#include <limits>
#include <string_view>

namespace {

// Time, pid, uid, kind, outcome, device and inode: 34 bytes before the three texts.
constexpr std::size_t kFixedSize = 8 + 4 + 4 + 1 + 1 + 8 + 8;

std::optional<TamperEntry> ReadEntry(AnswerReader& reader)
{
    const auto time = reader.Number(8);
    const auto pid = reader.Number(4);
    const auto uid = reader.Number(4);
    const auto kind = reader.Number(1);
    const auto outcome = reader.Number(1);
    const auto device = reader.Number(8);
    const auto inode = reader.Number(8);
    // Each text is read only after the one before it was, and kind and outcome must not pass their
    // last known values.
    auto path = inode ? reader.Text() : std::nullopt;
    auto target = path ? reader.Text() : std::nullopt;
    auto executable = target ? reader.Text() : std::nullopt;
    if (!executable || *kind > kLastTamperKind || *outcome > kLastTamperOutcome)
        return std::nullopt;
    TamperEntry entry;
    entry.time = static_cast<std::int64_t>(*time);
    entry.pid = static_cast<std::uint32_t>(*pid);
    entry.uid = static_cast<std::uint32_t>(*uid);
    entry.kind = static_cast<TamperKind>(*kind);
    entry.outcome = static_cast<TamperOutcome>(*outcome);
    entry.device = *device;
    entry.inode = *inode;
    entry.path = std::move(*path);
    entry.target = std::move(*target);
    entry.executable = std::move(*executable);
    return entry;
}

} // namespace

std::vector<std::uint8_t> BeginTampering(std::uint64_t sinceStart, std::uint32_t stored)
{
    // The same 12-byte layout as the denials header.
    std::vector<std::uint8_t> out;
    AppendLittleEndian(out, sinceStart, 8);
    AppendLittleEndian(out, stored, 4);
    return out;
}

bool AppendTampering(std::vector<std::uint8_t>& out, const TamperEntry& entry)
{
    constexpr std::size_t kLongest = std::numeric_limits<std::uint16_t>::max();
    if (entry.path.size() > kLongest || entry.target.size() > kLongest || entry.executable.size() > kLongest)
        return false;
    // The 6 is the three u16 length prefixes: a 10-byte path, an empty target and an 8-byte
    // executable take 34 + 6 + 18 = 58 bytes.
    const std::size_t size = kFixedSize + 6 + entry.path.size() + entry.target.size() + entry.executable.size();
    if (out.size() + size > kMaxQueryAnswerOutput)
        return false;
    AppendLittleEndian(out, static_cast<std::uint64_t>(entry.time), 8);
    AppendLittleEndian(out, entry.pid, 4);
    AppendLittleEndian(out, entry.uid, 4);
    out.push_back(static_cast<std::uint8_t>(entry.kind));
    out.push_back(static_cast<std::uint8_t>(entry.outcome));
    AppendLittleEndian(out, entry.device, 8);
    AppendLittleEndian(out, entry.inode, 8);
    AppendAnswerText(out, entry.path);
    AppendAnswerText(out, entry.target);
    AppendAnswerText(out, entry.executable);
    return true;
}

std::optional<TamperingAnswer> DecodeTampering(std::span<const std::uint8_t> bytes)
{
    AnswerReader reader(bytes);
    const auto sinceStart = reader.Number(8);
    const auto stored = sinceStart ? reader.Number(4) : std::nullopt;
    if (!stored)
        return std::nullopt;
    TamperingAnswer answer{*sinceStart, static_cast<std::uint32_t>(*stored), {}};
    // Records are read until the bytes end; their number is not checked against stored.
    while (!reader.AtEnd()) {
        auto entry = ReadEntry(reader);
        if (!entry)
            return std::nullopt;
        answer.entries.push_back(std::move(*entry));
    }
    return answer;
}
