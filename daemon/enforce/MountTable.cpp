/*
 * Turns the text of /proc/self/mountinfo into MountEntry records. Each line is split on spaces,
 * the fixed fields are read by position, and the filesystem type and source are taken after the
 * lone "-" that ends the optional fields; octal escapes are undone in the path fields. Find picks
 * a mount by its exact mount point.
 */
#include "daemon/enforce/MountTable.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <sys/sysmacros.h>

namespace {

std::vector<std::string_view> SplitFields(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t position = 0;
    while (position < line.size()) {
        // Runs of spaces give no empty fields.
        const std::size_t end = std::min(line.find(' ', position), line.size());
        if (end > position)
            fields.push_back(line.substr(position, end - position));
        position = end + 1;
    }
    return fields;
}

bool ParseNumber(std::string_view text, unsigned int& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Empty text and trailing characters both fail, so neither "98a" nor "" is a number.
    return error == std::errc() && end == text.data() + text.size();
}

bool ParseLine(std::string_view line, MountEntry& entry)
{
    const std::vector<std::string_view> fields = SplitFields(line);
    // Fields 0 to 5 are id, parent, major:minor, root, mount point and options, and optional
    // fields follow until a lone "-". In "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3
    // /dev/root rw" the separator is field 7, the type field 8 and the source field 9.
    std::size_t separator = 6;
    while (separator < fields.size() && fields[separator] != "-")
        ++separator;
    // A line without the separator, or without both fields after it, is dropped.
    if (separator + 2 >= fields.size())
        return false;
    unsigned int id = 0;
    unsigned int parent = 0;
    unsigned int major = 0;
    unsigned int minor = 0;
    const std::string_view device = fields[2];
    const std::size_t colon = device.find(':');
    if (!ParseNumber(fields[0], id) || !ParseNumber(fields[1], parent) || colon == std::string_view::npos ||
        !ParseNumber(device.substr(0, colon), major) || !ParseNumber(device.substr(colon + 1), minor))
        return false;
    entry.id = static_cast<int>(id);
    entry.parent = static_cast<int>(parent);
    entry.device = makedev(major, minor);
    entry.root = MountTable::Unescape(fields[3]);
    entry.mountPoint = MountTable::Unescape(fields[4]);
    entry.options = std::string(fields[5]);
    entry.fsType = MountTable::Unescape(fields[separator + 1]);
    entry.source = MountTable::Unescape(fields[separator + 2]);
    return true;
}

bool IsOctal(char c)
{
    return c >= '0' && c <= '7';
}

} // namespace

std::vector<MountEntry> MountTable::Parse(std::string_view text)
{
    std::vector<MountEntry> mounts;
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t end = std::min(text.find('\n', position), text.size());
        MountEntry entry;
        if (ParseLine(text.substr(position, end - position), entry))
            mounts.push_back(std::move(entry));
        position = end + 1;
    }
    return mounts;
}

std::vector<MountEntry> MountTable::ReadOwn()
{
    // A file that cannot be read gives empty text and so an empty list.
    std::ifstream in("/proc/self/mountinfo");
    std::ostringstream text;
    text << in.rdbuf();
    return Parse(text.str());
}

std::string MountTable::Unescape(std::string_view field)
{
    std::string plain;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && IsOctal(field[i + 1]) && IsOctal(field[i + 2]) && IsOctal(field[i + 3])) {
            // Three octal digits make one byte: \040 is 4*8 = 32, a space. A backslash not
            // followed by three octal digits is kept as it is.
            plain += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            plain += field[i];
        }
    }
    return plain;
}

const MountEntry* MountTable::Find(const std::vector<MountEntry>& mounts, std::string_view mountPoint)
{
    const MountEntry* found = nullptr;
    // The whole list is scanned and the last match kept, in the order Parse kept from the file.
    for (const MountEntry& entry : mounts)
        if (entry.mountPoint == mountPoint)
            found = &entry;
    return found;
}
