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
bool PrintOldestFirst(CtlContext& context, std::span<const DenialEntry> denials,
                      std::span<const TamperEntry> tampering, std::optional<std::int64_t> since)
{
    std::string text;
    for (const LogLine& line : MergedLog(denials, tampering, context.arguments.json)) {
        if (!since || line.time >= *since)
            text += context.arguments.json ? line.text + "\n" : line.text;
    }
    if (!text.empty())
        context.out << text << std::flush;
    return static_cast<bool>(context.out);
}

// The entries of `now` not in `seen`, newest first; `seen` becomes `now`.
template <class Entry>
std::vector<Entry> TakeNew(CtlContext& context, std::vector<Entry> now, std::vector<Entry>& seen, const char* what)
{
    const std::size_t fresh = CountNewEntries<Entry>(now, seen);
    if (fresh == now.size() && !seen.empty() && !now.empty())
        context.err << "ostrelctl: more " << what << " came within a second than the record answers; "
                       "older ones of them are not shown\n";
    std::vector<Entry> added(now.begin(), now.begin() + static_cast<std::ptrdiff_t>(fresh));
    seen = std::move(now);
    return added;
}

} // namespace

int FollowLog(CtlContext& context, std::vector<DenialEntry> denials, std::vector<TamperEntry> tampering,
              std::optional<std::int64_t> since)
{
    CatchStopSignals();
    if (!PrintOldestFirst(context, denials, tampering, since))
        return kExitDone;
    while (g_stopRequested == 0) {
        WaitOneSecond();
        if (g_stopRequested != 0)
            break;
        const auto newDenials = TakeNew(context, context.link.Denials().entries, denials, "denials");
        const auto newTampering = TakeNew(context, context.link.Tampering().entries, tampering, "tamperings");
        if (!PrintOldestFirst(context, newDenials, newTampering, std::nullopt))
            break;
    }
    return kExitDone;
}
