#pragma once

#include <cstddef>
#include <functional>
#include <sys/types.h>

// Names one inode on the running system: its filesystem's device and its
// inode number, as fstat reports them.
struct InodeKey {
    dev_t device = 0;
    ino_t inode = 0;

    bool operator==(const InodeKey&) const = default;
};

struct InodeKeyHash {
    std::size_t operator()(const InodeKey& key) const noexcept
    {
        const std::size_t a = std::hash<unsigned long long>{}(key.device);
        const std::size_t b = std::hash<unsigned long long>{}(key.inode);
        return b ^ (a + 0x9e3779b97f4a7c15ULL + (b << 6) + (b >> 2));
    }
};
