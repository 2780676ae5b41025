/*
 * Talks to the daemon over a Unix stream socket. Connect maps connect() failures to Windows error
 * codes. Transact sends one encoded request and reads a fixed-size header, then the output it
 * announces. Any broken exchange closes the socket, so later calls see it disconnected.
 */
#include "platform/DeviceConnection.h"

#include "platform/SocketIo.h"
#include "protocol/DeviceFrames.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

DeviceConnection::~DeviceConnection()
{
    Disconnect();
}

long WindowsErrorFromErrno(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    // A socket file that nobody listens on reads as not found, the same as a missing path.
    case ECONNREFUSED:
    case ENOTSOCK:
        return kErrorFileNotFound;
    case EACCES:
    case EPERM:
        return kErrorAccessDenied;
    default:
        return kErrorGenFailure;
    }
}

long DeviceConnection::Connect(const std::filesystem::path& socketPath)
{
    Disconnect();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = socketPath.string();
    // The path and its terminator must fit in sun_path; a longer path is reported as not found
    // rather than truncated.
    if (path.size() >= sizeof(address.sun_path))
        return kErrorFileNotFound;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

    // SOCK_CLOEXEC keeps the socket out of child processes.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return WindowsErrorFromErrno(errno);
    int result = 0;
    do {
        result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    } while (result < 0 && errno == EINTR);
    if (result < 0) {
        // errno is saved first, because close can change it.
        const int error = errno;
        ::close(fd);
        return WindowsErrorFromErrno(error);
    }
    m_fd = fd;
    return 0;
}

DeviceAnswer DeviceConnection::Transact(std::uint32_t code, std::span<const std::uint8_t> input,
                                        std::uint32_t outputLength, std::uint32_t maxOutput)
{
    DeviceAnswer answer;
    // Without a connection, delivered stays false.
    if (m_fd < 0)
        return answer;
    const auto request = EncodeRequest(code, input, outputLength);
    std::uint8_t header[kAnswerHeaderSize];
    // A half-done exchange leaves the stream out of step, so it is dropped.
    if (!WriteAll(m_fd, request.data(), request.size()) || !ReadExactly(m_fd, header, sizeof(header))) {
        Disconnect();
        return answer;
    }
    const AnswerHeader decoded = DecodeAnswerHeader(std::span<const std::uint8_t, kAnswerHeaderSize>(header));
    // An answer longer than maxOutput gets no buffer, and the check below then drops the
    // connection.
    answer.output.resize(decoded.outputLength <= maxOutput ? decoded.outputLength : 0);
    if (decoded.outputLength > maxOutput || !ReadExactly(m_fd, answer.output.data(), answer.output.size())) {
        Disconnect();
        answer.output.clear();
        return answer;
    }
    answer.delivered = true;
    answer.result = decoded.result;
    return answer;
}

bool DeviceConnection::IsAlive() const
{
    if (m_fd < 0)
        return false;
    // The zero timeout makes this a check that never blocks; POLLRDHUP reports that the peer has
    // shut down.
    pollfd entry{m_fd, POLLIN | POLLRDHUP, 0};
    int ready = 0;
    do {
        ready = ::poll(&entry, 1, 0);
    } while (ready < 0 && errno == EINTR);
    // Between calls nothing may be readable: an end of file, a reset or
    // stray bytes all mean this stream can carry no more requests.
    return ready == 0;
}

void DeviceConnection::Disconnect()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // A second call does nothing more.
    m_fd = -1;
}
