#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The outcome of a remount.
struct MountOutcome {
    bool ok = false;
    std::string reason;
};

// Write protection of a drive: a read-only bind remount of its own mount,
// keeping the mount's other per-mount flags, and the writable remount back
// when the last item that asked for it is lifted. A mount that was read-only
// already is left as it is. Refuses a path that is not a mount point, and the
// filesystem that holds "/".
class MountGuard {
public:
    // Nothing when `mountPoint` may be remounted, else why not.
    static std::optional<std::string> Refusal(const std::string& mountPoint);

    MountOutcome Protect(std::int64_t item, const std::string& mountPoint);
    MountOutcome Lift(std::int64_t item);

private:
    struct Remounted {
        std::vector<std::int64_t> items;
        unsigned long keptFlags = 0;  // the mount's flags other than read-only
        bool changed = false;         // false when it was read-only already
    };

    std::mutex m_mutex;
    std::map<std::string, Remounted> m_mounts;
    std::map<std::int64_t, std::string> m_itemMounts;
};
