/*
 * Encodes and decodes the answers of the daemon's read-only queries and the folder-query input.
 * The Append functions check room first and only then write a record, so the daemon can stop at
 * the first record that no longer fits; the Decode functions read records through AnswerReader
 * until the bytes end and reject the whole answer on any bad record.
 */
#include "protocol/QueryAnswers.h"

#include "protocol/AnswerBytes.h"
#include "protocol/LittleEndian.h"

#include <cstring>
#include <limits>

namespace {

bool Fits(const std::vector<std::uint8_t>& out, std::size_t fixed, std::string_view text)
{
    // The text must fit its u16 length prefix, and the record, fixed fields plus 2 length bytes
    // plus text, must fit within 16 MiB beside what is already in out.
    return text.size() <= std::numeric_limits<std::uint16_t>::max() &&
           out.size() + fixed + 2 + text.size() <= kMaxQueryAnswerOutput;
}

// Takes the text up to the first NUL and advances input past that NUL; the view points into the
// input's bytes. Without a NUL, input is left as it was.
std::optional<std::string_view> TakeNulTerminated(std::span<const std::uint8_t>& input)
{
    // An empty input may have no buffer at all, and memchr must not see one.
    if (input.empty())
        return std::nullopt;
    const auto* begin = reinterpret_cast<const char*>(input.data());
    const void* nul = std::memchr(begin, 0, input.size());
    if (nul == nullptr)
        return std::nullopt;
    const auto length = static_cast<std::size_t>(static_cast<const char*>(nul) - begin);
    input = input.subspan(length + 1);
    return std::string_view(begin, length);
}

} // namespace

bool AppendItemState(std::vector<std::uint8_t>& out, const ItemStateEntry& entry)
{
    if (!Fits(out, 2, entry.path))
        return false;
    out.push_back(static_cast<std::uint8_t>(entry.category));
    // Any nonzero state goes out as 1, paused.
    out.push_back(entry.state == Protected ? 0 : 1);
    AppendAnswerText(out, entry.path);
    return true;
}

bool AppendFolderEntry(std::vector<std::uint8_t>& out, const FolderEntry& entry)
{
    if (!Fits(out, 17, entry.name))
        return false;
    out.push_back(entry.isFolder ? 1 : 0);
    AppendLittleEndian(out, entry.size, 8);
    // The signed time travels as its two's-complement bits, so kUnknownTime comes back unchanged
    // through the cast in DecodeFolderEntries.
    AppendLittleEndian(out, static_cast<std::uint64_t>(entry.lastWrite), 8);
    AppendAnswerText(out, entry.name);
    return true;
}

bool AppendDenial(std::vector<std::uint8_t>& out, const DenialEntry& entry)
{
    // The fixed part is 17 bytes plus the path's 2-byte length; the second check adds the path, so
    // both texts together must fit.
    if (!Fits(out, 17 + 2, entry.path) || !Fits(out, 17 + 2 + entry.path.size(), entry.executable))
        return false;
    AppendLittleEndian(out, static_cast<std::uint64_t>(entry.time), 8);
    AppendLittleEndian(out, entry.pid, 4);
    AppendLittleEndian(out, entry.uid, 4);
    out.push_back(entry.exec ? 1 : 0);
    AppendAnswerText(out, entry.path);
    AppendAnswerText(out, entry.executable);
    return true;
}

std::vector<std::uint8_t> BeginDenials(std::uint64_t deniedSinceStart, std::uint32_t stored)
{
    std::vector<std::uint8_t> out;
    AppendLittleEndian(out, deniedSinceStart, 8);
    AppendLittleEndian(out, stored, 4);
    return out;
}

std::optional<std::vector<ItemStateEntry>> DecodeItemStates(std::span<const std::uint8_t> bytes)
{
    std::vector<ItemStateEntry> entries;
    AnswerReader reader(bytes);
    while (!reader.AtEnd()) {
        const auto category = reader.Number(1);
        const auto state = reader.Number(1);
        auto path = reader.Text();
        // The category must be 1 to 6 and the state 0 or 1; one bad entry fails the whole answer.
        if (!path || !IsValidCategory(static_cast<std::int32_t>(*category)) || *state > 1)
            return std::nullopt;
        entries.push_back(
            {static_cast<ItemCategory>(*category), static_cast<ItemState>(*state), std::move(*path)});
    }
    return entries;
}

std::optional<std::vector<FolderEntry>> DecodeFolderEntries(std::span<const std::uint8_t> bytes)
{
    std::vector<FolderEntry> entries;
    AnswerReader reader(bytes);
    while (!reader.AtEnd()) {
        const auto kind = reader.Number(1);
        const auto size = reader.Number(8);
        const auto lastWrite = reader.Number(8);
        auto name = reader.Text();
        if (!name || *kind > 1)
            return std::nullopt;
        entries.push_back({std::move(*name), *kind == 1, *size, static_cast<std::int64_t>(*lastWrite)});
    }
    return entries;
}

std::optional<DenialsAnswer> DecodeDenials(std::span<const std::uint8_t> bytes)
{
    AnswerReader reader(bytes);
    const auto deniedSinceStart = reader.Number(8);
    // The 12-byte header must be whole even when no records follow.
    const auto stored = deniedSinceStart ? reader.Number(4) : std::nullopt;
    if (!stored)
        return std::nullopt;
    DenialsAnswer answer{*deniedSinceStart, static_cast<std::uint32_t>(*stored), {}};
    // Records are read until the bytes end, so their number need not match stored.
    while (!reader.AtEnd()) {
        const auto time = reader.Number(8);
        const auto pid = reader.Number(4);
        const auto uid = reader.Number(4);
        const auto kind = reader.Number(1);
        auto path = reader.Text();
        auto executable = path ? reader.Text() : std::nullopt;
        if (!executable || *kind > 1)
            return std::nullopt;
        answer.entries.push_back({static_cast<std::int64_t>(*time), static_cast<std::uint32_t>(*pid),
                                  static_cast<std::uint32_t>(*uid), *kind == 1, std::move(*path),
                                  std::move(*executable)});
    }
    return answer;
}

std::vector<std::uint8_t> EncodeFolderQuery(std::string_view folder, std::string_view password)
{
    std::vector<std::uint8_t> input(folder.begin(), folder.end());
    input.push_back(0);
    input.insert(input.end(), password.begin(), password.end());
    // The folder must hold no NUL, since DecodeFolderQuery ends it at the first one; a scrambled
    // password never holds one.
    input.push_back(0);
    return input;
}

std::optional<FolderQuery> DecodeFolderQuery(std::span<const std::uint8_t> input)
{
    const auto folder = TakeNulTerminated(input);
    const auto password = folder ? TakeNulTerminated(input) : std::nullopt;
    // Bytes after the password's NUL are ignored.
    if (!password)
        return std::nullopt;
    return FolderQuery{*folder, *password};
}
