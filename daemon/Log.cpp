/*
 * Formats log lines with a fixed prefix and writes each one whole to the descriptor in g_logFd.
 * Writes happen under one mutex, so lines from several threads never interleave.
 */
#include "daemon/Log.h"

#include <atomic>
#include <mutex>
#include <string>
#include <unistd.h>

namespace {

std::atomic<int> g_logFd{STDERR_FILENO};

std::mutex& LogMutex()
{
    static std::mutex mutex;
    return mutex;
}

void WriteLine(const std::string& line)
{
    std::lock_guard lock(LogMutex());
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t written = ::write(g_logFd.load(), line.data() + done, line.size() - done);
        // On an error or a zero-byte write, the rest of the line is dropped rather than retried.
        if (written <= 0)
            return;
        done += static_cast<std::size_t>(written);
    }
}

} // namespace

void SetLogDescriptor(int fd)
{
    g_logFd.store(fd);
}

void LogLine(std::string_view message)
{
    std::string line = "ostreld: ";
    line.append(message).append(1, '\n');
    WriteLine(line);
}

void LogPeerLine(const Peer& peer, std::string_view message)
{
    std::string line = "ostreld: uid " + std::to_string(peer.uid) + " pid " + std::to_string(peer.pid) + ": ";
    line.append(message).append(1, '\n');
    WriteLine(line);
}

std::string QuotedForLog(std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string quoted = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f || c == '"') {
            // Example: the escape byte 0x1b becomes \x1b and a quote becomes \x22, so the output
            // stays on one printable line.
            quoted.append("\\x").append(1, kHex[byte >> 4]).append(1, kHex[byte & 15]);
        } else {
            quoted.append(1, c);
        }
    }
    return quoted.append(1, '"');
}
