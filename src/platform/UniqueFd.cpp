/*
 * Implements the move and release parts of the owning descriptor wrapper.
 */
#include "platform/UniqueFd.h"

#include <unistd.h>

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept
{
    if (this != &other)
        Reset(other.Release());
    return *this;
}

int UniqueFd::Release()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

void UniqueFd::Reset(int fd)
{
    // -1 marks an empty wrapper, so there is then nothing to close.
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}
