#pragma once

#include "platform/Heartbeat.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// Watches the heartbeats of the loops the daemon's health depends on, for
// the service manager's watchdog: the daemon is well only when every loop
// beat since the last time it was found well.
class HeartbeatWatch {
public:
    // `beat` must outlive the watch.
    void Watch(std::string name, const Heartbeat& beat);

    // The names of the loops that did not beat since the last round in
    // which every one had; empty when all did, which starts a new round.
    std::vector<std::string> Stalled();

private:
    struct Watched {
        std::string name;
        const Heartbeat* beat = nullptr;
        std::uint64_t seen = 0;
    };

    std::mutex m_mutex;
    std::vector<Watched> m_watched;
};
