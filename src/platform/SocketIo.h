#pragma once

#include <cstddef>

// Whole-buffer reads and writes on a stream socket, retried on EINTR. Writes
// never raise SIGPIPE. Both return false when the peer is gone or on error.
bool WriteAll(int fd, const void* data, std::size_t size);
bool ReadExactly(int fd, void* data, std::size_t size);
