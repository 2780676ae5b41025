#pragma once

#include "daemon/DataFolder.h"

// "ostreld": takes the data folder and the socket, loads the store, serves
// until SIGTERM or SIGINT. Returns the exit status.
int RunDaemon(const DataFolder& folder);
