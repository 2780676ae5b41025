#include "LogFollow.h"

#include "CtlFailure.h"
#include "DenialCommands.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>

namespace {

volatile std::sig_atomic_t g_stopRequested = 0;

void RequestStop(int)
{
    g_stopRequested = 1;
}

// SIGINT and SIGTERM end the loop at its next step and interrupt its wait;
// a reader that went away shows as a failed write instead of killing us.
void CatchStopSignals()
{
    struct sigaction action{};
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

void WaitOneSecond()
{
    timespec left{1, 0};
    while (g_stopRequested == 0 && ::nanosleep(&left, &left) == -1 && errno == EINTR) {
    }
}

// Prints the entries oldest first; false when the output is gone.
bool PrintOldestFirst(CtlContext& context, std::span<const DenialEntry> newestFirst,
                      std::optional<std::int64_t> since)
{
    std::string text;
    for (auto entry = newestFirst.rbegin(); entry != newestFirst.rend(); ++entry) {
        if (!since || entry->time >= *since)
            text += DenialLine(*entry, context.arguments.json);
    }
    if (!text.empty())
        context.out << text << std::flush;
    return static_cast<bool>(context.out);
}

} // namespace

std::size_t CountNewDenials(std::span<const DenialEntry> now, std::span<const DenialEntry> before)
{
    // The entries after the new ones are the newest of `before`, in order;
    // only `before`'s oldest can be missing.
    for (std::size_t fresh = 0; fresh < now.size(); ++fresh) {
        const std::size_t rest = now.size() - fresh;
        if (rest <= before.size() && std::equal(now.begin() + static_cast<std::ptrdiff_t>(fresh), now.end(), before.begin()))
            return fresh;
    }
    return now.size();
}

int FollowDenials(CtlContext& context, const DenialsAnswer& first, std::optional<std::int64_t> since)
{
    CatchStopSignals();
    std::vector<DenialEntry> seen = first.entries;
    if (!PrintOldestFirst(context, seen, since))
        return kExitDone;
    while (g_stopRequested == 0) {
        WaitOneSecond();
        if (g_stopRequested != 0)
            break;
        DenialsAnswer now = context.link.Denials();
        const std::size_t fresh = CountNewDenials(now.entries, seen);
        if (fresh == now.entries.size() && !seen.empty() && !now.entries.empty())
            context.err << "ostrelctl: more denials came within a second than the record answers; "
                           "older ones of them are not shown\n";
        if (!PrintOldestFirst(context, std::span(now.entries).first(fresh), std::nullopt))
            break;
        seen = std::move(now.entries);
    }
    return kExitDone;
}
