#pragma once

#include <filesystem>

// The daemon's data folder: the list files, readable by all, and a private
// subfolder, readable by root alone, with the store and the lock file.
class DataFolder {
public:
    explicit DataFolder(std::filesystem::path folder);

    // The default: <sysroot>/var/lib/ostrel.
    static std::filesystem::path DefaultPath();

    // Creates both folders: the data folder 0755 when it is new, the private
    // one always 0700. Throws on failure.
    void Prepare() const;

    const std::filesystem::path& Path() const { return m_folder; }
    std::filesystem::path PrivateFolder() const { return m_folder / "private"; }
    std::filesystem::path DatabaseFile() const { return PrivateFolder() / "ostreld.db"; }
    std::filesystem::path LockFile() const { return PrivateFolder() / "ostreld.lock"; }

private:
    std::filesystem::path m_folder;
};
