/*
 * Creates a content-class fanotify group with a permission mark on opens of one file. WaitForOpen
 * polls the nonblocking group and keeps each event's fd, and the opener stays blocked until
 * Release writes FAN_ALLOW for that fd and closes the group.
 */
#include "OpenHold.h"

#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <unistd.h>

OpenHold::OpenHold(const std::filesystem::path& file)
{
    m_group.Reset(::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC | FAN_NONBLOCK, O_RDONLY | O_CLOEXEC));
    if (m_group.Valid() && ::fanotify_mark(m_group.Get(), FAN_MARK_ADD, FAN_OPEN_PERM, AT_FDCWD, file.c_str()) != 0)
        m_group.Reset();
}

OpenHold::~OpenHold()
{
    Release();
}

bool OpenHold::WaitForOpen(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Stops as soon as one open is held, when the deadline passes, or when the group is invalid.
    while (m_group.Valid() && m_held.empty() && std::chrono::steady_clock::now() < deadline) {
        pollfd wait{m_group.Get(), POLLIN, 0};
        // The short poll lets the deadline be checked every 50 ms.
        if (::poll(&wait, 1, 50) <= 0)
            continue;
        alignas(fanotify_event_metadata) char buffer[4096];
        const ssize_t length = ::read(m_group.Get(), buffer, sizeof(buffer));
        for (ssize_t offset = 0; offset + static_cast<ssize_t>(sizeof(fanotify_event_metadata)) <= length;) {
            fanotify_event_metadata event;
            std::memcpy(&event, buffer + offset, sizeof(event));
            // An event_len below the metadata size would never advance `offset`, so the rest of
            // the read is dropped.
            if (event.event_len < sizeof(event))
                break;
            offset += event.event_len;
            if (event.fd >= 0)
                m_held.push_back(event.fd);
        }
    }
    return !m_held.empty();
}

void OpenHold::Release()
{
    for (const int fd : m_held) {
        const fanotify_response response{fd, FAN_ALLOW};
        (void)::write(m_group.Get(), &response, sizeof(response));
        ::close(fd);
    }
    m_held.clear();
    m_group.Reset();  // closing the group lets every later open through
}
