#include "daemon/DenialLog.h"

#include "daemon/Log.h"

#include <string>

void DenialLog::Report(const DeniedOpen& denial)
{
    const auto now = std::chrono::steady_clock::now();
    if (now - m_windowStart >= std::chrono::seconds(1)) {
        if (m_unreported > 0)
            LogLine("denied " + std::to_string(m_unreported) + " more opens of protected items without logging each");
        m_windowStart = now;
        m_lines = 0;
        m_unreported = 0;
    }
    if (m_lines >= kLinesPerSecond) {
        ++m_unreported;
        return;
    }
    ++m_lines;
    LogLine("denied an open of inode " + std::to_string(denial.key.inode) + " on device " +
            std::to_string(denial.key.device) + " to pid " + std::to_string(denial.pid));
}
