#include "store/WindowLife.h"

#include <mutex>

bool WindowLife::IsAlive() const
{
    std::shared_lock lock(m_mutex);
    return m_bAlive;
}

bool WindowLife::RunWhileAlive(const std::function<void()>& work) const
{
    // Several workers may run their work at once; only End excludes them.
    std::shared_lock lock(m_mutex);
    if (!m_bAlive)
        return false;
    work();
    return true;
}

void WindowLife::End()
{
    std::unique_lock lock(m_mutex);
    m_bAlive = false;
}
