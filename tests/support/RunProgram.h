#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

// Runs a program (looked up on PATH) with arguments, its output discarded;
// returns its exit status, or -1 when it does not end within a minute.
int RunQuietly(const std::vector<std::string>& arguments);

// Waits for a child with a deadline; kills it when the deadline passes.
// Returns its exit status (128 + the signal when a signal ended it), or -1
// when it had to be killed.
int WaitForExit(pid_t pid, std::chrono::milliseconds timeout);
