#include "daemon/Server.h"

#include "platform/SocketIo.h"
#include "platform/SystemError.h"
#include "protocol/ControlCodes.h"
#include "protocol/DeviceFrames.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <poll.h>
#include <sodium.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <system_error>
#include <unistd.h>

namespace {

constexpr mode_t kSocketFolderMode = 0755;
constexpr mode_t kSocketMode = 0666;

Peer PeerOf(int fd)
{
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return {static_cast<uid_t>(-1), 0};
    return {credentials.uid, credentials.pid};
}

using Clock = std::chrono::steady_clock;

// Waits until the descriptor has bytes (or its end) to read; false once the
// deadline passed. No deadline waits as long as it takes.
bool WaitReadable(int fd, std::optional<Clock::time_point> deadline)
{
    for (;;) {
        int timeoutMs = -1;
        if (deadline) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
            if (left.count() <= 0)
                return false;
            timeoutMs = static_cast<int>(left.count());
        }
        pollfd entry{fd, POLLIN, 0};
        const int ready = ::poll(&entry, 1, timeoutMs);
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

// Reads exactly `size` bytes, each part only once it has arrived, so that a
// peer that stops sending cannot hold the thread past the deadline.
bool ReadBefore(int fd, void* data, std::size_t size, std::optional<Clock::time_point> deadline)
{
    auto* bytes = static_cast<std::uint8_t*>(data);
    while (size > 0) {
        if (!WaitReadable(fd, deadline))
            return false;
        const ssize_t got = ::recv(fd, bytes, size, MSG_DONTWAIT);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0)
            return false;
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

// Reads and drops an over-long input a block at a time, so that its length
// never decides how much memory is taken.
bool DiscardInput(int fd, std::uint32_t length, Clock::time_point deadline)
{
    std::array<std::uint8_t, 4096> sink{};
    while (length > 0) {
        const std::size_t chunk = std::min<std::size_t>(length, sink.size());
        if (!ReadBefore(fd, sink.data(), chunk, deadline))
            return false;
        length -= static_cast<std::uint32_t>(chunk);
    }
    return true;
}

// The codes whose input holds the password: their checks are counted and
// slowed down per uid.
bool CarriesPassword(std::uint32_t code)
{
    switch (code) {
    case IOCTL_CHECK_PASSWORD:
    case IOCTL_CHANGE_PASSWORD:
    case IOCTL_ADD_ITEM:
    case IOCTL_REMOVE_ITEM:
    case IOCTL_SET_ITEM_STATE:
    case IOCTL_PAUSE_ALL:
    case IOCTL_RESUME_ALL:
    case IOCTL_EXIT:
    case IOCTL_GET_ITEM_STATES:
    case IOCTL_GET_FOLDER_ENTRIES:
    case IOCTL_GET_DENIALS:
    case IOCTL_GET_TAMPERING:
        return true;
    default:
        return false;
    }
}

// An answer the peer does not read must not hold the thread for ever.
void LimitSendTime(int fd, std::chrono::seconds limit)
{
    const timeval timeout{static_cast<time_t>(limit.count()), 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
}

bool OutOfDescriptors(int error)
{
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

void PrepareSocketFolder(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        throw std::system_error(error, "cannot create " + folder.string());
    if (::chmod(folder.c_str(), kSocketFolderMode) != 0)
        ThrowErrno("cannot set the mode of " + folder.string());
}

} // namespace

Server::Server(std::filesystem::path socketPath, RequestHandler& handler, FailureThrottle& throttle)
    : m_socketPath(std::move(socketPath)), m_handler(handler), m_throttle(throttle), m_limits(::geteuid())
{
}

Server::~Server()
{
    CloseAll();
    if (m_listenFd >= 0)
        ::close(m_listenFd);
    if (m_stopFd >= 0)
        ::close(m_stopFd);
}

void Server::Listen()
{
    PrepareSocketFolder(m_socketPath.parent_path());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = m_socketPath.string();
    if (path.size() >= sizeof(address.sun_path))
        throw std::runtime_error("the socket path " + path + " is too long");
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

    m_stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_stopFd < 0 || m_listenFd < 0)
        ThrowErrno("cannot create the socket");
    // The caller holds the socket's lock, so a socket file left here is stale.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        ThrowErrno("cannot remove the old socket " + path);
    if (::bind(m_listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
        ThrowErrno("cannot bind " + path);
    if (::chmod(path.c_str(), kSocketMode) != 0)
        ThrowErrno("cannot set the mode of " + path);
    if (::listen(m_listenFd, SOMAXCONN) != 0)
        ThrowErrno("cannot listen on " + path);
}

void Server::Run()
{
    for (;;) {
        m_acceptBeat.Beat();
        // While accepting is paused the listening socket is left out, so
        // that a queue the daemon cannot take yet does not wake it at once.
        const bool paused = Clock::now() < m_acceptPausedUntil;
        std::array<pollfd, 2> fds{{{m_stopFd, POLLIN, 0}, {paused ? -1 : m_listenFd, POLLIN, 0}}};
        const auto wait = paused ? kAcceptBackOff : Heartbeat::kIdlePeriod;
        const int timeoutMs = static_cast<int>(wait.count());
        if (::poll(fds.data(), fds.size(), timeoutMs) < 0) {
            if (errno == EINTR)
                continue;
            ThrowErrno("cannot wait for clients");
        }
        if (fds[0].revents != 0)
            break;
        ReapFinished();
        if (fds[1].revents != 0)
            AcceptOne();
    }
    CloseAll();
    ::unlink(m_socketPath.c_str());
}

void Server::Stop()
{
    const std::uint64_t one = 1;
    if (::write(m_stopFd, &one, sizeof(one)) < 0) {
        // The counter can only be full if Stop was already called.
    }
}

void Server::AcceptOne()
{
    const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
        // Out of descriptors the queue stays readable: retrying at once
        // would spin. The open connections are served meanwhile.
        if (OutOfDescriptors(errno)) {
            LogLine(std::string("cannot accept a client for now: ") + std::strerror(errno));
            m_acceptPausedUntil = Clock::now() + kAcceptBackOff;
        }
        return;
    }
    const Peer peer = PeerOf(fd);
    if (!Admit(fd, peer))
        return;
    LimitSendTime(fd, kFrameDeadline);
    std::lock_guard lock(m_connectionsMutex);
    Connection& connection = m_connections.emplace_back();
    connection.fd = fd;
    connection.thread = std::thread([this, &connection, peer] { Serve(connection, peer); });
}

// Counts the connection against its uid's share, or closes it; a burst of
// refusals is logged once.
bool Server::Admit(int fd, const Peer& peer)
{
    if (m_limits.TryOpen(peer.uid)) {
        m_refusedInRow.store(0);
        return true;
    }
    if (m_refusedInRow.fetch_add(1) == 0)
        LogPeerLine(peer, "connection refused: this user has too many connections (further refusals not logged)");
    ::close(fd);
    return false;
}

void Server::Serve(Connection& connection, Peer peer)
{
    while (ServeOneRequest(connection.fd, peer)) {
    }
    // The peer learns at once that it was dropped; the descriptor itself is
    // closed when the accepting thread reaps the connection.
    ::shutdown(connection.fd, SHUT_RDWR);
    m_limits.Close(peer.uid);
    connection.finished.store(true);
}

bool Server::ServeOneRequest(int fd, const Peer& peer)
{
    std::array<std::uint8_t, kRequestHeaderSize> headerBytes{};
    // Idle between frames as long as the peer likes; a started frame must
    // then arrive whole before the deadline.
    if (!ReadBefore(fd, headerBytes.data(), 1, std::nullopt))
        return false;
    const auto deadline = Clock::now() + kFrameDeadline;
    if (!ReadBefore(fd, headerBytes.data() + 1, headerBytes.size() - 1, deadline)) {
        LogPeerLine(peer, "connection dropped: a request header did not arrive in time");
        return false;
    }
    const RequestHeader header = DecodeRequestHeader(headerBytes);
    Answer answer;
    if (header.inputLength > kMaxRequestInput) {
        if (!DiscardInput(fd, header.inputLength, deadline))
            return false;
        LogPeerLine(peer, "request refused: input of " + std::to_string(header.inputLength) + " bytes is too long");
    } else {
        std::vector<std::uint8_t> input(header.inputLength);
        if (!ReadBefore(fd, input.data(), input.size(), deadline)) {
            LogPeerLine(peer, "connection dropped: a request did not arrive in time");
            return false;
        }
        answer = HandleInTurn(header.code, input, peer);
        sodium_memzero(input.data(), input.size());
    }
    const auto frame = EncodeAnswer(answer.result, answer.output);
    return WriteAll(fd, frame.data(), frame.size());
}

// Handles a request within the uid's share of request threads; a code that
// carries the password waits for the uid's turn, and a wrong one holds that
// turn for its delay, so every connection of the uid waits with it.
Answer Server::HandleInTurn(std::uint32_t code, std::span<const std::uint8_t> input, const Peer& peer)
{
    PeerLimits::RequestSlot slot(m_limits, peer.uid);
    std::unique_lock<std::mutex> turn;
    if (CarriesPassword(code))
        turn = m_throttle.TakeTurn(peer.uid);
    Answer answer = m_handler.Handle(code, input, peer);
    if (answer.password == PasswordOutcome::Refused)
        std::this_thread::sleep_for(m_throttle.RecordFailures(peer.uid, std::max(1u, answer.wrongChecks)));
    else if (answer.password == PasswordOutcome::Accepted)
        m_throttle.RecordSuccess(peer.uid);
    return answer;
}

void Server::ReapFinished()
{
    std::lock_guard lock(m_connectionsMutex);
    for (auto it = m_connections.begin(); it != m_connections.end();) {
        if (!it->finished.load()) {
            ++it;
            continue;
        }
        it->thread.join();
        ::close(it->fd);
        it = m_connections.erase(it);
    }
}

void Server::CloseAll()
{
    std::list<Connection> connections;
    {
        std::lock_guard lock(m_connectionsMutex);
        connections.splice(connections.end(), m_connections);
    }
    for (auto& connection : connections)
        ::shutdown(connection.fd, SHUT_RDWR);
    for (auto& connection : connections) {
        if (connection.thread.joinable())
            connection.thread.join();
        ::close(connection.fd);
    }
}
