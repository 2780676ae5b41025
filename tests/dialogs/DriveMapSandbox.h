#pragma once

#include "support/TempFolder.h"

#include <filesystem>
#include <optional>
#include <string>

// A temporary sysroot whose drive map has C: on a folder of its own, made the
// platform layer's sysroot (OSTREL_SYSROOT) for the object's life. The
// previous value comes back on teardown.
class DriveMapSandbox {
public:
    DriveMapSandbox();
    DriveMapSandbox(const DriveMapSandbox&) = delete;
    DriveMapSandbox& operator=(const DriveMapSandbox&) = delete;
    ~DriveMapSandbox();

    std::filesystem::path DriveC() const { return m_folder / "drive_c"; }
    // A folder beside the drives, on no drive of the map.
    std::filesystem::path Outside() const { return m_folder / "outside"; }
    // Creates a file with its folders and returns its host path.
    std::filesystem::path MakeFile(const std::filesystem::path& file) const;

private:
    TempFolder m_folder;
    std::optional<std::string> m_previous;
};
