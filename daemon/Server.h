#pragma once

#include "daemon/FailureThrottle.h"
#include "daemon/Log.h"
#include "daemon/RequestHandler.h"

#include <atomic>
#include <filesystem>
#include <list>
#include <mutex>
#include <thread>

// The device socket: accepts clients and serves each on its own thread, one
// request and its answer at a time, so that threads of one client can share
// its connection as long as each keeps its request and answer together.
class Server {
public:
    static constexpr std::size_t kMaxConnections = 64;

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

private:
    struct Connection {
        int fd = -1;
        std::thread thread;
        std::atomic<bool> finished{false};
    };

    void AcceptOne();
    void Serve(Connection& connection, Peer peer);
    bool ServeOneRequest(int fd, const Peer& peer);
    void ReapFinished();
    void CloseAll();

    std::filesystem::path m_socketPath;
    RequestHandler& m_handler;
    FailureThrottle& m_throttle;
    int m_listenFd = -1;
    int m_stopFd = -1;
    std::mutex m_connectionsMutex;
    std::list<Connection> m_connections;
};
