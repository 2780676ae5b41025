#pragma once

#include <functional>

// Runs one exchange with the daemon. Called on the user-interface thread, the
// exchange runs on a thread of its own while this one waits in a local event
// loop: the windows keep repainting, the cursor shows that the program is
// busy, and the user's clicks and keys are dropped so that no command starts
// a second time meanwhile. Called on any other thread (a release worker), the
// exchange runs at once.
void RunDaemonCall(const std::function<void()>& exchange);

// True while the user-interface thread waits for the daemon.
bool IsWaitingForDaemon();
