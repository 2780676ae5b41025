#pragma once

#include "daemon/DataFolder.h"

#include <optional>
#include <string>

// Reads the new password: from a terminal twice without echo, insisting that
// both match; otherwise one line of standard input. Returns none, after
// telling why on standard error, when there is no usable password.
std::optional<std::string> ReadNewPassword();

// "ostreld passwd": stores the Argon2id hash of the scrambled form of the
// password read, cut at 29 bytes. Refuses while a daemon serves the folder.
// Returns the exit status.
int RunPasswordCommand(const DataFolder& folder);
