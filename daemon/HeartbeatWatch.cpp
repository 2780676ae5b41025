#include "daemon/HeartbeatWatch.h"

void HeartbeatWatch::Watch(std::string name, const Heartbeat& beat)
{
    std::lock_guard lock(m_mutex);
    m_watched.push_back({std::move(name), &beat, beat.Beats()});
}

std::vector<std::string> HeartbeatWatch::Stalled()
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> stalled;
    for (const Watched& watched : m_watched)
        if (watched.beat->Beats() == watched.seen)
            stalled.push_back(watched.name);
    // A beat seen in a round that failed still counts for the next one.
    if (stalled.empty())
        for (Watched& watched : m_watched)
            watched.seen = watched.beat->Beats();
    return stalled;
}
