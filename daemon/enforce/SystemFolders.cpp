#include "daemon/enforce/SystemFolders.h"

#include "daemon/enforce/ProtectionSafety.h"

#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/utsname.h>
#include <system_error>

namespace {

// Filesystems made up by the kernel: nothing on them is a user's file.
bool IsKernelVirtual(int fd)
{
    struct statfs status {};
    if (::fstatfs(fd, &status) != 0)
        return false;
    switch (static_cast<unsigned long>(status.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case DEVPTS_SUPER_MAGIC:
    case DEBUGFS_MAGIC:
    case SECURITYFS_MAGIC:
    case TRACEFS_MAGIC:
    case BPF_FS_MAGIC:
    case PSTOREFS_MAGIC:
    case EFIVARFS_MAGIC:
        return true;
    default:
        return false;
    }
}

std::string Below(const std::filesystem::path& root, const std::string& relative)
{
    return (root / relative).lexically_normal().string();
}

std::optional<std::string> FirstHolding(const std::vector<std::string>& folders, const std::string& path,
                                        const char* what)
{
    for (const std::string& folder : folders) {
        if (ProtectionSafety::IsWithin(path, folder))
            return path + " lies inside " + folder + ", " + what;
        if (ProtectionSafety::IsWithin(folder, path))
            return path + " contains " + folder + ", " + what;
    }
    return std::nullopt;
}

} // namespace

SystemFolderList SystemFolderList::For(const std::filesystem::path& root)
{
    SystemFolderList list;
    for (const char* folder : {"usr", "bin", "sbin", "etc", "boot", "var/lib/dpkg"})
        list.system.push_back(Below(root, folder));
    list.root = ProtectionSafety::Normalize(root.string()).value_or("/");
    utsname system{};
    if (::uname(&system) == 0) {
        list.system.push_back(Below(root, std::string("lib/modules/") + system.release));
        list.system.push_back(Below(root, std::string("usr/lib/modules/") + system.release));
    }
    for (const char* folder : {"proc", "sys", "dev", "run", "dev/shm"})
        list.runtime.push_back(Below(root, folder));
    return list;
}

std::optional<std::string> SystemFolderList::Refusal(ItemCategory category, int fd, const std::string& path) const
{
    if (IsKernelVirtual(fd))
        return path + " is on a filesystem the kernel makes up (proc, sysfs, cgroup and the like)";
    if (auto refusal = FirstHolding(runtime, path, "which the running system needs"))
        return refusal;
    if (!IsFullCategory(category))
        return std::nullopt;
    constexpr const char* kWhy = "which the system needs to start and run: only write protection is allowed";
    if (auto refusal = FirstHolding(system, path, kWhy))
        return refusal;
    if (ProtectionSafety::IsWithin(root, path))
        return path + " contains the system's lib folders, " + kWhy;
    if (ProtectionSafety::IsWithin(path, root)) {
        const std::string below = path.substr(root == "/" ? 1 : root.size() + 1);
        if (below.starts_with("lib"))
            return path + " lies inside the system's " + below.substr(0, below.find('/')) + " folder, " + kWhy;
    }
    return std::nullopt;
}
