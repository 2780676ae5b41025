/*
 * Turns one tamper finding into a log line and a stored record. Every finding is counted in the
 * store first, whether it is logged or not. The rate limit then decides whether this one gets a
 * line, and reports how many were held back before it. An admitted finding is described, logged
 * and stored; a held-back one is only counted.
 */
#include "daemon/TamperLog.h"

#include "daemon/Log.h"
#include "daemon/ProcessInfo.h"

#include <string>

void TamperLog::Report(const TamperEvent& event)
{
    if (m_store != nullptr)
        m_store->Count();
    std::uint64_t heldBack = 0;
    const bool admitted = m_rate.Admit(heldBack);
    // Findings held back since the last logged one are summed up here, before this finding's own
    // line.
    if (heldBack > 0)
        LogLine("found " + std::to_string(heldBack) + " more tamperings with write-protected items without logging each");
    if (!admitted)
        return;
    const TamperEntry entry = Describe(event);
    std::string line = "tampering with a write-protected item: " + std::string(TamperKindName(entry.kind)) +
                       " of inode " + std::to_string(entry.inode) + " on device " + std::to_string(entry.device) +
                       " " + QuotedForLog(entry.path);
    if (!entry.target.empty())
        line += " to " + QuotedForLog(entry.target);
    // With no process known, the line has no "by pid" part.
    if (entry.pid != 0) {
        // A uid that could not be read shows as "unknown".
        const std::string uid = entry.uid == TamperEntry::kUnknownUid ? "unknown" : std::to_string(entry.uid);
        line += " by pid " + std::to_string(entry.pid) + " (uid " + uid + ", " + QuotedForLog(entry.executable) + ")";
    }
    // Any outcome other than the three named ones reads as "could not be put back".
    LogLine(line + "; the flag " +
            (entry.outcome == TamperOutcome::Restored ? "is back"
             : entry.outcome == TamperOutcome::Added  ? "is set on it and it is recorded as the item's"
             : entry.outcome == TamperOutcome::Lost   ? "cannot come back: the inode is lost"
                                                      : "could not be put back"));
    if (m_store != nullptr)
        m_store->Record(entry);
}

TamperEntry TamperLog::Describe(const TamperEvent& event)
{
    TamperEntry entry;
    // Whole seconds since the system clock's epoch.
    entry.time = std::chrono::duration_cast<std::chrono::seconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
    entry.pid = static_cast<std::uint32_t>(event.pid);
    // The uid and program are looked up only for a positive pid; otherwise the entry keeps its
    // defaults.
    if (event.pid > 0) {
        entry.uid = RealUidOf(event.pid).value_or(TamperEntry::kUnknownUid);
        entry.executable = ExecutableOf(event.pid);
    }
    entry.kind = event.kind;
    entry.outcome = event.outcome;
    entry.device = static_cast<std::uint64_t>(event.key.device);
    entry.inode = static_cast<std::uint64_t>(event.key.inode);
    entry.path = event.path;
    entry.target = event.target;
    return entry;
}
