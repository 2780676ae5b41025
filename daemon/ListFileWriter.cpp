#include "daemon/ListFileWriter.h"

#include "platform/UniqueFd.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

constexpr mode_t kListFileMode = 0644;

[[noreturn]] void ThrowErrno(const std::string& what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

void AppendLittleEndian32(std::string& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

void WriteWhole(int fd, const std::string& bytes, const std::string& name)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            ThrowErrno("cannot write " + name);
        done += static_cast<std::size_t>(written);
    }
}

std::string ListFileName(ItemCategory category)
{
    return std::to_string(static_cast<int>(category)) + ".lok";
}

ItemCategory CategoryAt(std::size_t index)
{
    return static_cast<ItemCategory>(index + 1);
}

} // namespace

std::string EncodeListFile(ItemCategory category, const std::vector<std::string>& paths)
{
    std::string bytes;
    for (const auto& path : paths) {
        if (IsDriveCategory(category)) {
            bytes.push_back(path.empty() ? '\0' : path[0]);
        } else {
            bytes.append(path).push_back('\0');
        }
    }
    return bytes;
}

std::string EncodeSizeFile(const ListContents& contents)
{
    std::string bytes;
    for (std::size_t i = 0; i < contents.size(); ++i)
        AppendLittleEndian32(bytes, static_cast<std::uint32_t>(EncodeListFile(CategoryAt(i), contents[i]).size()));
    return bytes;
}

ListFileWriter::ListFileWriter(std::filesystem::path folder) : m_folder(std::move(folder)) {}

void ListFileWriter::WriteAll(const ListContents& contents)
{
    for (std::size_t i = 0; i < contents.size(); ++i)
        WriteList(contents, CategoryAt(i));
    SyncFolder();
    ReplaceFile("8.lok", EncodeSizeFile(contents));
    SyncFolder();
}

void ListFileWriter::WriteChanged(const ListContents& contents, const std::set<ItemCategory>& changed)
{
    for (const ItemCategory category : changed)
        WriteList(contents, category);
    SyncFolder();
    ReplaceFile("8.lok", EncodeSizeFile(contents));
    SyncFolder();
}

void ListFileWriter::WriteList(const ListContents& contents, ItemCategory category)
{
    ReplaceFile(ListFileName(category), EncodeListFile(category, contents[static_cast<std::size_t>(category) - 1]));
}

void ListFileWriter::ReplaceFile(const std::string& name, const std::string& bytes)
{
    const std::filesystem::path target = m_folder / name;
    const std::filesystem::path temporary = m_folder / (name + ".new");
    {
        UniqueFd file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                                   kListFileMode));
        if (file.Get() < 0)
            ThrowErrno("cannot create " + temporary.string());
        // The mode given to open is narrowed by the umask; desktop users must
        // be able to read the lists.
        if (::fchmod(file.Get(), kListFileMode) != 0)
            ThrowErrno("cannot set the mode of " + temporary.string());
        WriteWhole(file.Get(), bytes, temporary.string());
        if (::fsync(file.Get()) != 0)
            ThrowErrno("cannot sync " + temporary.string());
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0)
        ThrowErrno("cannot rename " + temporary.string());
}

void ListFileWriter::SyncFolder()
{
    UniqueFd folder(::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() < 0 || ::fsync(folder.Get()) != 0)
        ThrowErrno("cannot sync " + m_folder.string());
}
