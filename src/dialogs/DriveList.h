#pragma once

#include <functional>
#include <string>
#include <vector>

// The fixed drives the drive selection dialog lists: a letter and its volume
// label (empty when it has none or it cannot be read).
struct FixedDrive {
    char letter = 0;
    std::string label;

    bool operator==(const FixedDrive&) const = default;
};

// The Windows drive type of DRIVE_FIXED.
constexpr int kDriveFixed = 3;

// The drive queries the list is built from: a drive's type number and its
// volume label.
struct DriveQueries {
    std::function<int(char letter)> driveType;
    std::function<std::string(char letter)> volumeLabel;
};

// Every drive of `letters` whose type is fixed, in the given order, with its
// upper-case letter and its label; no limit on their number.
std::vector<FixedDrive> CollectFixedDrives(const std::vector<char>& letters, const DriveQueries& queries);

// A drive's text in the tree: "SYSTEM (C:)" with a label, "(D:)" without.
std::string DriveItemText(const FixedDrive& drive);
