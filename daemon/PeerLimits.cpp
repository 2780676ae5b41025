/*
 * Counts, under one mutex, the open connections and the running requests of each uid. TryOpen and
 * Close bracket a connection. A RequestSlot brackets a request: its constructor blocks until the
 * uid is below its request limit, and its destructor wakes every waiter. Only connections of
 * non-privileged uids add to the shared ordinary total.
 */
#include "daemon/PeerLimits.h"

PeerLimits::PeerLimits(uid_t ownUid) : m_ownUid(ownUid)
{
}

bool PeerLimits::TryOpen(uid_t uid)
{
    std::lock_guard lock(m_mutex);
    Usage& usage = m_usage[uid];
    const bool privileged = IsPrivileged(uid);
    const std::size_t ownLimit = privileged ? kPrivilegedConnections : kConnectionsPerUid;
    if (usage.connections >= ownLimit || (!privileged && m_ordinaryConnections >= kConnectionsOfOrdinaryUids)) {
        // A refused uid that has nothing open leaves no entry behind, so refusals do not grow the
        // map.
        if (usage.connections == 0)
            m_usage.erase(uid);
        return false;
    }
    ++usage.connections;
    if (!privileged)
        ++m_ordinaryConnections;
    return true;
}

void PeerLimits::Close(uid_t uid)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_usage.find(uid);
    // An unknown uid, or one already at zero, is ignored, so no counter goes below zero here.
    if (found == m_usage.end() || found->second.connections == 0)
        return;
    --found->second.connections;
    if (!IsPrivileged(uid))
        --m_ordinaryConnections;
    // The entry goes only once neither a connection nor a request of the uid remains.
    if (found->second.connections == 0 && found->second.requests == 0)
        m_usage.erase(found);
}

std::size_t PeerLimits::ConnectionsOf(uid_t uid) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_usage.find(uid);
    return found == m_usage.end() ? 0 : found->second.connections;
}

void PeerLimits::EnterRequest(uid_t uid)
{
    std::unique_lock lock(m_mutex);
    const std::size_t limit = IsPrivileged(uid) ? kPrivilegedRequests : kRequestsPerUid;
    // This waits with no timeout. Waiters of every uid share one condition, which is why
    // LeaveRequest uses notify_all.
    m_requestEnded.wait(lock, [&] { return m_usage[uid].requests < limit; });
    ++m_usage[uid].requests;
}

void PeerLimits::LeaveRequest(uid_t uid)
{
    {
        std::lock_guard lock(m_mutex);
        --m_usage[uid].requests;
    }
    m_requestEnded.notify_all();
}

PeerLimits::RequestSlot::RequestSlot(PeerLimits& limits, uid_t uid) : m_limits(limits), m_uid(uid)
{
    m_limits.EnterRequest(m_uid);
}

PeerLimits::RequestSlot::~RequestSlot()
{
    m_limits.LeaveRequest(m_uid);
}
