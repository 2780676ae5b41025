#pragma once

#include <chrono>
#include <condition_variable>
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
    // Pings the watchdog at half its interval when WATCHDOG_USEC asks for it.
    void StartWatchdog();
    void StopWatchdog();

private:
    void PingUntilStopped(std::chrono::microseconds interval);

    std::string m_strSocket;
    std::thread m_watchdog;
    std::mutex m_mutex;
    std::condition_variable m_stop;
    bool m_bStopping = false;
};
