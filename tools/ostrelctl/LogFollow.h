#pragma once

#include "CtlContext.h"
#include "protocol/QueryAnswers.h"
#include "protocol/TamperAnswers.h"

#include <algorithm>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// log --follow: prints the recorded denials and tamperings (from `since` on),
// then asks the daemon again every second with the password already checked
// and prints what is new, until SIGINT or SIGTERM, or until the reader of the
// output goes away (a closed pipe). Both end with status 0.
int FollowLog(CtlContext& context, std::vector<DenialEntry> denials, std::vector<TamperEntry> tampering,
              std::optional<std::int64_t> since);

// How many of the newest entries of `now` are new against `before`, both
// newest first: the daemon drops its oldest records, so `now` is the new
// ones followed by the start of `before`.
template <class Entry>
std::size_t CountNewEntries(std::span<const Entry> now, std::span<const Entry> before)
{
    for (std::size_t fresh = 0; fresh < now.size(); ++fresh) {
        const std::size_t rest = now.size() - fresh;
        if (rest <= before.size() && std::equal(now.begin() + static_cast<std::ptrdiff_t>(fresh), now.end(), before.begin()))
            return fresh;
    }
    return now.size();
}
