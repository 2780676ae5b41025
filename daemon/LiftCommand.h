#pragma once

#include "daemon/DataFolder.h"

// "ostreld lift": with no daemon serving the data folder, lifts every flag,
// mark and remount the store's journal records, so that removing the
// product leaves nothing protected behind. The items and their states stay
// in the store; the next start protects them again. Returns 0 when all of
// it came off, 1 otherwise (each failure is logged).
int RunLiftCommand(const DataFolder& folder);
