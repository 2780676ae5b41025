#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

// The service manager's readiness and watchdog notifications, sent as
// datagrams to NOTIFY_SOCKET. Without that variable (no systemd, or a unit
// without Type=notify) every call does nothing, so the daemon runs the same
// when started by hand.
class ServiceNotifier {
public:
    ServiceNotifier();
    ServiceNotifier(const ServiceNotifier&) = delete;
    ServiceNotifier& operator=(const ServiceNotifier&) = delete;
    ~ServiceNotifier();

    void Notify(std::string_view message) const;
    // True when the daemon is well enough to ping the watchdog.
    using HealthCheck = std::function<bool()>;

    // When WATCHDOG_USEC asks for it, looks at the daemon's health four times
    // per watchdog interval and pings only when it is well, so that a daemon
    // whose loops hang is restarted by the service manager.
    void StartWatchdog(HealthCheck healthy);
    void StopWatchdog();

private:
    void PingWhileWell(std::chrono::microseconds period, const HealthCheck& healthy);

    std::string m_strSocket;
    std::thread m_watchdog;
    std::mutex m_mutex;
    std::condition_variable m_stop;
    bool m_bStopping = false;
};
