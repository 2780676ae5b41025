#include "daemon/Server.h"

#include "platform/SocketIo.h"
#include "platform/SystemError.h"
#include "protocol/DeviceFrames.h"

#include <array>
#include <cerrno>
#include <cstring>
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

// Reads and drops an over-long input a block at a time, so that its length
// never decides how much memory is taken.
bool DiscardInput(int fd, std::uint32_t length)
{
    std::array<std::uint8_t, 4096> sink{};
    while (length > 0) {
        const std::size_t chunk = std::min<std::size_t>(length, sink.size());
        if (!ReadExactly(fd, sink.data(), chunk))
            return false;
        length -= static_cast<std::uint32_t>(chunk);
    }
    return true;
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
    : m_socketPath(std::move(socketPath)), m_handler(handler), m_throttle(throttle)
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
        std::array<pollfd, 2> fds{{{m_listenFd, POLLIN, 0}, {m_stopFd, POLLIN, 0}}};
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            ThrowErrno("cannot wait for clients");
        }
        if (fds[1].revents != 0)
            break;
        ReapFinished();
        if (fds[0].revents != 0)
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
    if (fd < 0)
        return;
    const Peer peer = PeerOf(fd);
    std::lock_guard lock(m_connectionsMutex);
    if (m_connections.size() >= kMaxConnections) {
        LogPeerLine(peer, "connection refused: too many clients");
        ::close(fd);
        return;
    }
    Connection& connection = m_connections.emplace_back();
    connection.fd = fd;
    connection.thread = std::thread([this, &connection, peer] { Serve(connection, peer); });
}

void Server::Serve(Connection& connection, Peer peer)
{
    while (ServeOneRequest(connection.fd, peer)) {
    }
    connection.finished.store(true);
}

bool Server::ServeOneRequest(int fd, const Peer& peer)
{
    std::array<std::uint8_t, kRequestHeaderSize> headerBytes{};
    if (!ReadExactly(fd, headerBytes.data(), headerBytes.size()))
        return false;
    const RequestHeader header = DecodeRequestHeader(headerBytes);
    Answer answer;
    if (header.inputLength > kMaxRequestInput) {
        if (!DiscardInput(fd, header.inputLength))
            return false;
        LogPeerLine(peer, "request refused: input of " + std::to_string(header.inputLength) + " bytes is too long");
    } else {
        std::vector<std::uint8_t> input(header.inputLength);
        if (!ReadExactly(fd, input.data(), input.size()))
            return false;
        answer = m_handler.Handle(header.code, input, peer);
        sodium_memzero(input.data(), input.size());
    }
    if (answer.password == PasswordOutcome::Refused)
        std::this_thread::sleep_for(m_throttle.RecordFailure(peer.uid));
    else if (answer.password == PasswordOutcome::Accepted)
        m_throttle.RecordSuccess(peer.uid);
    const auto frame = EncodeAnswer(answer.result, answer.output);
    return WriteAll(fd, frame.data(), frame.size());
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
