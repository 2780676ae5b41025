/*
 * Reads NOTIFY_SOCKET once, when constructed, and sends each message as a single datagram over a
 * socket opened just for it. StartWatchdog starts a thread that wakes every quarter of
 * WATCHDOG_USEC and pings only when the health check passes. StopWatchdog sets the stop flag under
 * the mutex and wakes that thread, and the destructor calls it, so the thread never outlives the
 * object.
 */
#include "daemon/ServiceNotifier.h"

#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

std::string EnvironmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// WATCHDOG_USEC, when it is meant for this process.
std::chrono::microseconds WatchdogInterval()
{
    const std::string pid = EnvironmentValue("WATCHDOG_PID");
    // A WATCHDOG_PID naming another process turns the watchdog off; an unset one counts as meant
    // for this process.
    if (!pid.empty() && pid != std::to_string(::getpid()))
        return std::chrono::microseconds{0};
    const std::string usec = EnvironmentValue("WATCHDOG_USEC");
    // Text strtoll cannot read gives 0, which StartWatchdog takes as off; "30000000" gives 30 s,
    // so health is checked every 7.5 s.
    return std::chrono::microseconds{usec.empty() ? 0 : std::strtoll(usec.c_str(), nullptr, 10)};
}

} // namespace

ServiceNotifier::ServiceNotifier() : m_strSocket(EnvironmentValue("NOTIFY_SOCKET")) {}

ServiceNotifier::~ServiceNotifier()
{
    StopWatchdog();
}

void ServiceNotifier::Notify(std::string_view message) const
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (m_strSocket.empty() || m_strSocket.size() >= sizeof(address.sun_path))
        return;
    std::memcpy(address.sun_path, m_strSocket.data(), m_strSocket.size());
    // A leading '@' names a socket in the abstract namespace.
    if (address.sun_path[0] == '@')
        address.sun_path[0] = '\0';
    // The length ends with the name's last byte and has no terminating zero, so an abstract name
    // is exactly the given bytes.
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + m_strSocket.size());
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    ::sendto(fd, message.data(), message.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&address), length);
    ::close(fd);
}

void ServiceNotifier::StartWatchdog(HealthCheck healthy)
{
    const auto interval = WatchdogInterval();
    // A second call while the thread runs does nothing.
    if (m_strSocket.empty() || interval.count() <= 0 || m_watchdog.joinable())
        return;
    m_watchdog = std::thread(
        [this, interval, healthy = std::move(healthy)] { PingWhileWell(interval / 4, healthy); });
}

void ServiceNotifier::StopWatchdog()
{
    {
        std::lock_guard lock(m_mutex);
        // Setting the flag under the mutex keeps the waiting thread from missing it between its
        // check and its wait.
        m_bStopping = true;
    }
    m_stop.notify_all();
    if (m_watchdog.joinable())
        m_watchdog.join();
}

void ServiceNotifier::PingWhileWell(std::chrono::microseconds period, const HealthCheck& healthy)
{
    std::unique_lock lock(m_mutex);
    // With the predicate, spurious wakeups are ignored, and the loop ends as soon as stopping is
    // set; only a full timeout leads to a health check.
    while (!m_stop.wait_for(lock, period, [this] { return m_bStopping; })) {
        if (healthy())
            Notify("WATCHDOG=1");
    }
}
