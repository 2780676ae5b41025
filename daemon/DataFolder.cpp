#include "daemon/DataFolder.h"

#include "platform/Sysroot.h"
#include "platform/SystemError.h"

#include <cerrno>
#include <sys/stat.h>
#include <system_error>

namespace {

constexpr mode_t kDataFolderMode = 0755;
constexpr mode_t kPrivateFolderMode = 0700;

// Creates the folder (and its parents) when missing; a new folder gets the
// mode, and when forced an existing one does too.
void MakeFolder(const std::filesystem::path& folder, mode_t mode, bool forceMode)
{
    std::error_code error;
    const bool created = std::filesystem::create_directories(folder, error);
    if (error)
        throw std::system_error(error, "cannot create " + folder.string());
    // The private folder must be a real folder, not a link to elsewhere.
    const auto status = forceMode ? std::filesystem::symlink_status(folder) : std::filesystem::status(folder);
    if (!std::filesystem::is_directory(status))
        throw std::runtime_error(folder.string() + " is not a folder");
    if ((created || forceMode) && ::chmod(folder.c_str(), mode) != 0)
        ThrowErrno("cannot set the mode of " + folder.string());
}

} // namespace

DataFolder::DataFolder(std::filesystem::path folder) : m_folder(std::filesystem::absolute(std::move(folder))) {}

std::filesystem::path DataFolder::DefaultPath()
{
    return SysrootPath("var/lib/ostrel");
}

void DataFolder::Prepare() const
{
    MakeFolder(m_folder, kDataFolderMode, false);
    MakeFolder(PrivateFolder(), kPrivateFolderMode, true);
}
