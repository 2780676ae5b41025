/*
 * Runs a fake device endpoint on a Unix socket. The constructor binds the socket and starts an
 * accept thread, which starts one serving thread per client. Each serving thread reads a request
 * header and its input, appends the request to the shared list under the mutex, and writes back
 * the handler's encoded answer. The destructor shuts the sockets down so that every thread's
 * blocking call returns before it joins them.
 */
#include "support/RecordingDeviceServer.h"

#include "platform/SocketIo.h"
#include "protocol/DeviceFrames.h"

#include <cstring>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

ScriptedAnswer StateAnswer(std::uint32_t state)
{
    ScriptedAnswer answer;
    AppendU32(answer.output, state);
    return answer;
}

RecordingDeviceServer::RecordingDeviceServer(std::filesystem::path socketPath, Handler handler)
    : m_socketPath(std::move(socketPath)), m_handler(std::move(handler))
{
    std::filesystem::create_directories(m_socketPath.parent_path());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was value-initialised, so the last byte stays zero and a path that is too long
    // is cut off rather than left unterminated.
    std::strncpy(address.sun_path, m_socketPath.c_str(), sizeof(address.sun_path) - 1);
    m_listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0 || ::bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(m_listenFd, 8) != 0)
        throw std::runtime_error("cannot listen on " + m_socketPath.string());
    m_acceptThread = std::thread([this] { AcceptLoop(); });
}

RecordingDeviceServer::~RecordingDeviceServer()
{
    ::shutdown(m_listenFd, SHUT_RDWR);
    m_acceptThread.join();
    ::close(m_listenFd);
    {
        std::lock_guard lock(m_mutex);
        // Shutdown makes each Serve's pending ReadExactly return, so the joins below can finish.
        for (int fd : m_clientFds)
            ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& thread : m_clientThreads)
        thread.join();
    for (int fd : m_clientFds)
        ::close(fd);
    std::filesystem::remove(m_socketPath);
}

std::vector<RecordedRequest> RecordingDeviceServer::Requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::vector<std::uint32_t> RecordingDeviceServer::Codes() const
{
    std::vector<std::uint32_t> codes;
    for (const auto& request : Requests())
        codes.push_back(request.code);
    return codes;
}

void RecordingDeviceServer::AcceptLoop()
{
    for (;;) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        std::lock_guard lock(m_mutex);
        m_clientFds.push_back(fd);
        m_clientThreads.emplace_back([this, fd] { Serve(fd); });
    }
}

void RecordingDeviceServer::Serve(int fd)
{
    std::uint8_t header[kRequestHeaderSize];
    while (ReadExactly(fd, header, sizeof(header))) {
        const RequestHeader decoded = DecodeRequestHeader(std::span<const std::uint8_t, kRequestHeaderSize>(header));
        RecordedRequest request{decoded.code, decoded.outputLength, std::vector<std::uint8_t>(decoded.inputLength)};
        // A request whose input is larger than kMaxRequestInput, or whose input cannot be read in
        // full, ends this connection without an answer.
        if (decoded.inputLength > kMaxRequestInput || !ReadExactly(fd, request.input.data(), request.input.size()))
            return;
        {
            std::lock_guard lock(m_mutex);
            m_requests.push_back(request);
        }
        // The handler runs outside the lock, so it may call Requests() without deadlocking on the
        // non-recursive mutex.
        const ScriptedAnswer answer = m_handler(request);
        const auto frame = EncodeAnswer(answer.result, answer.output);
        if (!WriteAll(fd, frame.data(), frame.size()))
            return;
    }
}
