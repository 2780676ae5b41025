/*
 * Runs one writer thread that writes the newest submitted list contents through ListFileWriter.
 * Submit replaces any pending contents and adds the changed category to a set, so several submits
 * between writes become one write covering every category named. Flush waits on m_idle until
 * nothing is pending or being written.
 */
#include "daemon/ListFileUpdater.h"

#include "daemon/Log.h"

#include <exception>

// m_thread is declared last, so every other member is constructed before Run starts on it.
ListFileUpdater::ListFileUpdater(ListFileWriter& writer) : m_writer(writer), m_thread([this] { Run(); }) {}

ListFileUpdater::~ListFileUpdater()
{
    {
        std::lock_guard lock(m_mutex);
        m_bStopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void ListFileUpdater::Submit(ListContents contents, std::optional<ItemCategory> changed)
{
    {
        std::lock_guard lock(m_mutex);
        m_pending = std::move(contents);
        if (changed)
            m_changed.insert(*changed);
        else
            m_bAllChanged = true;
    }
    m_wake.notify_all();
}

bool ListFileUpdater::Flush()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return !m_pending && !m_bWriting; });
    return !m_bStale;
}

void ListFileUpdater::Run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_pending || m_bStopping; });
        // Waking with nothing pending means stopping, so contents still pending at stop are
        // written first.
        if (!m_pending)
            return;
        const ListContents contents = std::move(*m_pending);
        const std::set<ItemCategory> changed = std::move(m_changed);
        // After a failed write, the next write rewrites every list, because the lists it skipped
        // may still hold old bytes.
        const bool all = m_bAllChanged || m_bStale;
        m_pending.reset();
        m_changed.clear();
        m_bAllChanged = false;
        m_bWriting = true;
        lock.unlock();
        Write(contents, changed, all);
        lock.lock();
        m_bWriting = false;
        if (!m_pending)
            m_idle.notify_all();
    }
}

void ListFileUpdater::Write(const ListContents& contents, const std::set<ItemCategory>& changed, bool all)
{
    try {
        if (all)
            m_writer.WriteAll(contents);
        else
            m_writer.WriteChanged(contents, changed);
        m_bStale = false;
    } catch (const std::exception& error) {
        m_bStale = true;
        LogLine(std::string("cannot rewrite the list files: ") + error.what());
    }
}
