/*
 * Handles each denied open or exec. Every denial is counted in the store and passed through the
 * rate limit, and a summary is logged for denials held back. An admitted denial gets a log line
 * and a stored entry describing the process that was refused.
 */
#include "daemon/DenialLog.h"

#include "daemon/Log.h"
#include "daemon/ProcessInfo.h"

#include <string>

void DenialLog::Report(const DeniedOpen& denial)
{
    // Counting comes before the rate limit, so DeniedSinceStart includes denials that were neither
    // logged nor stored.
    if (m_store != nullptr)
        m_store->Count();
    std::uint64_t heldBack = 0;
    const bool admitted = m_rate.Admit(heldBack);
    // The summary of held-back denials is logged even when this denial is itself not admitted.
    if (heldBack > 0)
        LogLine("denied " + std::to_string(heldBack) + " more opens of protected items without logging each");
    if (!admitted)
        return;
    const DenialEntry entry = Describe(denial);
    // A process whose uid could not be read is logged as "unknown", not as the sentinel number.
    const std::string uid = entry.uid == DenialEntry::kUnknownUid ? "unknown" : std::to_string(entry.uid);
    LogLine(std::string(entry.exec ? "denied an exec" : "denied an open") + " of inode " +
            std::to_string(denial.key.inode) + " on device " + std::to_string(denial.key.device) + " to pid " +
            std::to_string(denial.pid) + " (uid " + uid + ", " + QuotedForLog(entry.executable) + "): " +
            QuotedForLog(entry.path));
    if (m_store != nullptr)
        m_store->Record(entry);
}

DenialEntry DenialLog::Describe(const DeniedOpen& denial) const
{
    DenialEntry entry;
    // Whole seconds since the epoch, from the system clock.
    entry.time = std::chrono::duration_cast<std::chrono::seconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
    entry.pid = static_cast<std::uint32_t>(denial.pid);
    // The uid and the program are read by pid when the report is made; when the uid cannot be
    // read, the entry carries kUnknownUid.
    entry.uid = RealUidOf(denial.pid).value_or(DenialEntry::kUnknownUid);
    entry.exec = denial.exec;
    entry.path = denial.path;
    entry.executable = ExecutableOf(denial.pid);
    return entry;
}
