/*
 * Builds the drive selection dialog's list by keeping, in the given order, the letters whose
 * queried type equals kDriveFixed, each upper-cased. It also formats a drive's tree text, with no
 * space before the parenthesis when the label is empty.
 */
#include "dialogs/DriveList.h"

#include "protocol/AsciiCase.h"

std::vector<FixedDrive> CollectFixedDrives(const std::vector<char>& letters, const DriveQueries& queries)
{
    std::vector<FixedDrive> drives;
    for (const char letter : letters) {
        if (queries.driveType(letter) == kDriveFixed)
            drives.push_back({ToAsciiUpper(letter), queries.volumeLabel(letter)});
    }
    return drives;
}

std::string DriveItemText(const FixedDrive& drive)
{
    std::string text = drive.label;
    text += drive.label.empty() ? "(" : " (";
    text += drive.letter;
    text += ":)";
    return text;
}
