/*
 * Adapts a DriveMap to DriveQueries so that the dialog's fixed-drive filter runs over the letters
 * in the order Drives() yields them. Each query lambda captures its own copy of the map.
 */
#include "dialogs/FixedDrives.h"

#include "platform/DriveQueries.h"

DriveQueries DriveQueriesOf(const DriveMap& drives)
{
    return {[drives](char letter) { return static_cast<int>(GetDriveType(drives, letter)); },
            [drives](char letter) { return VolumeLabel(drives, letter); }};
}

std::vector<FixedDrive> FixedDrivesOf(const DriveMap& drives)
{
    std::vector<char> letters;
    for (const DriveMapping& drive : drives.Drives())
        letters.push_back(drive.letter);
    return CollectFixedDrives(letters, DriveQueriesOf(drives));
}
