#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

// Who sent a request, from the socket's peer credentials.
struct Peer {
    uid_t uid = 0;
    pid_t pid = 0;
};

// One line on standard error (the journal under systemd), whole even when
// several threads log at once. Callers never pass a password or its
// scrambled form.
void LogLine(std::string_view message);
// Where lines go: standard error unless set (a fuzzer sends them to /dev/null).
void SetLogDescriptor(int fd);
void LogPeerLine(const Peer& peer, std::string_view message);

// A path in quotes for a log line, with control bytes and quotes written as
// \xNN, so that a crafted name cannot forge or break lines.
std::string QuotedForLog(std::string_view text);
