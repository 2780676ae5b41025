/*
 * Binds a Unix datagram socket at the given path and reads what is sent to it, with timeouts. The
 * destructor unlinks the path. Next waits in poll and takes one datagram per call. Count calls
 * Next again and again against one steady-clock deadline, so each wait is only the time left.
 */
#include "NotifyListener.h"

#include <cstring>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

NotifyListener::NotifyListener(std::filesystem::path path) : m_path(std::move(path))
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path needs room for the terminating NUL, so a path exactly as long as the array is
    // refused too; the strcpy below relies on this check.
    if (m_path.string().size() >= sizeof(address.sun_path))
        throw std::runtime_error("notify socket path too long");
    std::strcpy(address.sun_path, m_path.c_str());
    m_fd.Reset(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!m_fd.Valid() || ::bind(m_fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
        throw std::runtime_error("cannot bind the notify socket");
}

NotifyListener::~NotifyListener()
{
    ::unlink(m_path.c_str());
}

std::optional<std::string> NotifyListener::Next(std::chrono::milliseconds wait)
{
    pollfd entry{m_fd.Get(), POLLIN, 0};
    // Zero from poll is the timeout and a negative value an error; both give no message.
    if (::poll(&entry, 1, static_cast<int>(wait.count())) <= 0)
        return std::nullopt;
    char buffer[512];
    const ssize_t got = ::recv(m_fd.Get(), buffer, sizeof(buffer), 0);
    if (got < 0)
        return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(got));
}

int NotifyListener::Count(const std::string& message, std::chrono::milliseconds wait)
{
    const auto end = std::chrono::steady_clock::now() + wait;
    int count = 0;
    for (;;) {
        // Recomputed on each round, so messages that don't match still use up the one budget. With
        // 100 ms and a stray message at 30 ms, the next Next waits about 70 ms.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return count;
        if (const auto got = Next(left); got && *got == message)
            ++count;
    }
}
