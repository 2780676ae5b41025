#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <unordered_map>

// Shares the daemon's connections and request threads among the local users
// so that none of them can shut another out: each uid gets a bounded number
// of connections and of requests being handled at once, the ordinary users
// together a bounded total, and root and the daemon's own uid a reserve of
// their own that no other uid can take.
class PeerLimits {
public:
    static constexpr std::size_t kConnectionsPerUid = 16;
    static constexpr std::size_t kConnectionsOfOrdinaryUids = 256;
    static constexpr std::size_t kPrivilegedConnections = 64;
    static constexpr std::size_t kRequestsPerUid = 4;
    static constexpr std::size_t kPrivilegedRequests = 16;

    explicit PeerLimits(uid_t ownUid);
    PeerLimits(const PeerLimits&) = delete;
    PeerLimits& operator=(const PeerLimits&) = delete;

    // Counts a new connection of the uid; false (nothing counted) when the
    // uid or the ordinary users together are at their limit.
    bool TryOpen(uid_t uid);
    void Close(uid_t uid);

    // Holds one of the uid's request places for its lifetime.
    class RequestSlot {
    public:
        RequestSlot(PeerLimits& limits, uid_t uid);
        RequestSlot(const RequestSlot&) = delete;
        RequestSlot& operator=(const RequestSlot&) = delete;
        ~RequestSlot();

    private:
        PeerLimits& m_limits;
        uid_t m_uid;
    };

    bool IsPrivileged(uid_t uid) const { return uid == 0 || uid == m_ownUid; }
    std::size_t ConnectionsOf(uid_t uid) const;

private:
    struct Usage {
        std::size_t connections = 0;
        std::size_t requests = 0;
    };

    void EnterRequest(uid_t uid);
    void LeaveRequest(uid_t uid);

    const uid_t m_ownUid;
    mutable std::mutex m_mutex;
    std::condition_variable m_requestEnded;
    std::unordered_map<uid_t, Usage> m_usage;
    std::size_t m_ordinaryConnections = 0;
};
