/*
 * A test client for the daemon's Unix stream socket: Connect opens it, Call encodes a request
 * frame, writes it whole through SendRaw and reads one answer with ReadAnswer, and WaitForClose
 * tells whether the daemon hung up. The only state is m_fd, which is -1 while closed; SendRaw,
 * ReadAnswer and WaitForClose fail at once in that state, so after a failed Connect every call
 * fails until the next Connect succeeds.
 */
#include "DeviceClient.h"

#include "platform/SocketIo.h"
#include "protocol/DeviceFrames.h"

#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

DeviceClient::~DeviceClient()
{
    Close();
}

bool DeviceClient::Connect(const std::filesystem::path& socketPath)
{
    // Any earlier connection is dropped first.
    Close();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = socketPath.string();
    // The path needs room for its NUL, which is copied with it below.
    if (path.size() >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A test must never hang on a daemon that stopped answering.
    const timeval timeout{30, 0};
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    if (m_fd < 0 || ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        Close();
        return false;
    }
    return true;
}

void DeviceClient::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

DeviceClient::Answer DeviceClient::Call(std::uint32_t code, std::span<const std::uint8_t> input,
                                        std::uint32_t outputLength)
{
    const auto frame = EncodeRequest(code, input, outputLength);
    // A failed write returns an Answer with delivered false and result 0.
    if (!SendRaw(frame))
        return {};
    return ReadAnswer();
}

bool DeviceClient::SendText(std::uint32_t code, std::string_view text)
{
    // Success means a nonzero result; the answer's output is ignored.
    return Call(code, TextWithNul(text), 0).result != 0;
}

bool DeviceClient::SendRaw(std::span<const std::uint8_t> bytes)
{
    return m_fd >= 0 && WriteAll(m_fd, bytes.data(), bytes.size());
}

DeviceClient::Answer DeviceClient::ReadAnswer()
{
    Answer answer;
    std::uint8_t header[kAnswerHeaderSize];
    if (m_fd < 0 || !ReadExactly(m_fd, header, sizeof(header)))
        return answer;
    // The header holds the result first and the output length at offset 4.
    answer.result = ReadU32(header);
    answer.output.resize(ReadU32(header + 4));
    // delivered is true only when the whole announced output arrived.
    answer.delivered = ReadExactly(m_fd, answer.output.data(), answer.output.size());
    return answer;
}

bool DeviceClient::WaitForClose(std::chrono::milliseconds limit)
{
    if (m_fd < 0)
        return false;
    pollfd entry{m_fd, POLLIN, 0};
    if (::poll(&entry, 1, static_cast<int>(limit.count())) <= 0)
        return false;
    char byte = 0;
    // recv returning 0 means an orderly close; a byte arriving first, like a poll timeout, gives
    // false.
    return ::recv(m_fd, &byte, 1, MSG_DONTWAIT) == 0;
}

std::vector<std::uint8_t> TextWithNul(std::string_view text)
{
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}
