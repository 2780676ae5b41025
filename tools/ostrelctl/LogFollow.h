#pragma once

#include "CtlContext.h"
#include "protocol/QueryAnswers.h"

#include <cstdint>
#include <optional>
#include <span>

// log --follow: prints the recorded denials (from `since` on), then asks the
// daemon again every second with the password already checked and prints
// what is new, until SIGINT or SIGTERM, or until the reader of the output
// goes away (a closed pipe). Both end with status 0.
int FollowDenials(CtlContext& context, const DenialsAnswer& first, std::optional<std::int64_t> since);

// How many of the newest entries of `now` are new against `before`, both
// newest first: the daemon drops its oldest records, so `now` is the new
// ones followed by the start of `before`.
std::size_t CountNewDenials(std::span<const DenialEntry> now, std::span<const DenialEntry> before);
