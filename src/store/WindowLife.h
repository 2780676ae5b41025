#pragma once

#include <functional>
#include <shared_mutex>

// Whether the main window still exists, shared between the window and its
// release workers through a shared_ptr, so that it outlives both.
//
// A flag alone cannot tell a worker that the window will still be there a
// moment after the test, so work that reaches into the window runs inside
// RunWhileAlive, and End waits for such work to finish. The window calls End
// before it destroys anything the workers use, without holding the item-list
// lock; work run here must never wait on the user-interface thread.
class WindowLife {
public:
    WindowLife() = default;
    WindowLife(const WindowLife&) = delete;
    WindowLife& operator=(const WindowLife&) = delete;

    bool IsAlive() const;
    // Runs work unless the window has ended; false when it did not run.
    bool RunWhileAlive(const std::function<void()>& work) const;
    // Marks the window gone, once any work running in RunWhileAlive is done.
    void End();

private:
    mutable std::shared_mutex m_mutex;
    bool m_bAlive = true;
};
