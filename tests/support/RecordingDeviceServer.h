#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// A test double for the daemon: listens on a Unix socket, speaks the device
// protocol, records every request byte for byte and answers it through a
// handler the test supplies.
struct RecordedRequest {
    std::uint32_t code = 0;
    std::uint32_t outputLength = 0;
    std::vector<std::uint8_t> input;
};

struct ScriptedAnswer {
    std::uint32_t result = 1;
    std::vector<std::uint8_t> output;
};

class RecordingDeviceServer {
public:
    using Handler = std::function<ScriptedAnswer(const RecordedRequest&)>;

    RecordingDeviceServer(std::filesystem::path socketPath, Handler handler);
    RecordingDeviceServer(const RecordingDeviceServer&) = delete;
    RecordingDeviceServer& operator=(const RecordingDeviceServer&) = delete;
    ~RecordingDeviceServer();

    std::vector<RecordedRequest> Requests() const;
    std::vector<std::uint32_t> Codes() const;
    const std::filesystem::path& SocketPath() const { return m_socketPath; }

private:
    void AcceptLoop();
    void Serve(int fd);

    std::filesystem::path m_socketPath;
    Handler m_handler;
    int m_listenFd = -1;
    mutable std::mutex m_mutex;
    std::vector<RecordedRequest> m_requests;
    std::vector<int> m_clientFds;
    std::vector<std::thread> m_clientThreads;
    std::thread m_acceptThread;
};

// An answer carrying the 4-byte state of IOCTL_GET_STATE.
ScriptedAnswer StateAnswer(std::uint32_t state);
