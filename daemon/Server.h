#pragma once

#include "daemon/FailureThrottle.h"
#include "daemon/Log.h"
#include "daemon/PeerLimits.h"
#include "daemon/RequestHandler.h"
#include "platform/Heartbeat.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <list>
#include <mutex>
#include <thread>

// The device socket: accepts clients and serves each on its own thread, one
// request and its answer at a time, so that threads of one client can share
// its connection as long as each keeps its request and answer together.
// Connections and requests are shared out per peer uid (PeerLimits); a
// connection may wait idle between frames, but a frame once started must
// arrive whole within kFrameDeadline, or the connection is dropped.
class Server {
public:
    static constexpr std::chrono::seconds kFrameDeadline{5};
    // How long accepting pauses when the daemon is out of descriptors.
    static constexpr std::chrono::milliseconds kAcceptBackOff{250};

    Server(std::filesystem::path socketPath, RequestHandler& handler, FailureThrottle& throttle);
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
    ~Server();

    // Creates the socket folder and the socket, which every local user may
    // connect to (each weakening code carries the password). Throws on failure.
    void Listen();
    // Accepts clients until Stop; then ends every connection and returns.
    void Run();
    // Safe to call from any thread.
    void Stop();
    // Beaten by the accepting loop each time round, idle or not.
    const Heartbeat& AcceptHeartbeat() const { return m_acceptBeat; }

private:
    struct Connection {
        int fd = -1;
        std::thread thread;
        std::atomic<bool> finished{false};
    };

    void AcceptOne();
    bool Admit(int fd, const Peer& peer);
    void Serve(Connection& connection, Peer peer);
    bool ServeOneRequest(int fd, const Peer& peer);
    Answer HandleInTurn(std::uint32_t code, std::span<const std::uint8_t> input, const Peer& peer);
    void ReapFinished();
    void CloseAll();

    std::filesystem::path m_socketPath;
    RequestHandler& m_handler;
    FailureThrottle& m_throttle;
    int m_listenFd = -1;
    int m_stopFd = -1;
    PeerLimits m_limits;
    std::chrono::steady_clock::time_point m_acceptPausedUntil{};
    std::atomic<unsigned> m_refusedInRow{0};
    Heartbeat m_acceptBeat;
    std::mutex m_connectionsMutex;
    std::list<Connection> m_connections;
};
