/*
 * Builds the sandbox's sysroot on disk, with dosdevices/c: linked to drive_c, and points
 * OSTREL_SYSROOT at it for the object's life.
 */
#include "dialogs/DriveMapSandbox.h"

#include <cstdlib>

DriveMapSandbox::DriveMapSandbox()
{
    // Saved before the overwrite so the destructor can restore it, or unset the variable when
    // there was none.
    if (const char* previous = std::getenv("OSTREL_SYSROOT"))
        m_previous = previous;
    const auto links = m_folder / "sysroot/etc/ostrel/dosdevices";
    std::filesystem::create_directories(links);
    std::filesystem::create_directories(DriveC());
    std::filesystem::create_directories(Outside());
    std::filesystem::create_directory_symlink(DriveC(), links / "c:");
    ::setenv("OSTREL_SYSROOT", (m_folder / "sysroot").c_str(), 1);
}

DriveMapSandbox::~DriveMapSandbox()
{
    if (m_previous)
        ::setenv("OSTREL_SYSROOT", m_previous->c_str(), 1);
    else
        ::unsetenv("OSTREL_SYSROOT");
}

std::filesystem::path DriveMapSandbox::MakeFile(const std::filesystem::path& file) const
{
    WriteBytes(file, "content");
    return file;
}
