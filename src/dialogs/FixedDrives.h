#pragma once

#include "dialogs/DriveList.h"
#include "platform/DriveMap.h"

#include <vector>

// The drive queries of this machine for the drives of a map: the type from
// the filesystem and the block device under each drive's root, the label
// from /dev/disk/by-label.
DriveQueries DriveQueriesOf(const DriveMap& drives);

// The fixed drives of the map, in letter order, with their labels.
std::vector<FixedDrive> FixedDrivesOf(const DriveMap& drives);
