#pragma once

#include "dialogs/DriveList.h"
#include "platform/DriveMap.h"

#include <vector>

// The platform's drive queries for the drives of a map: the type from the
// mount that holds each drive's root, the label from /dev/disk/by-label.
DriveQueries DriveQueriesOf(const DriveMap& drives);

// The fixed drives of the map, in letter order, with their labels.
std::vector<FixedDrive> FixedDrivesOf(const DriveMap& drives);
