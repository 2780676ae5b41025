#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// Hands events from a thread that must not wait (a fanotify reader) to a
// thread of their own that reports them. At most kMaxWaiting events wait;
// more are dropped rather than held. Without a handler nothing is kept.
template <class Event>
class ReportQueue {
public:
    static constexpr std::size_t kMaxWaiting = 4096;

    explicit ReportQueue(std::function<void(const Event&)> handler) : m_handler(std::move(handler))
    {
        if (m_handler)
            m_thread = std::thread([this] { Run(); });
    }
    ReportQueue(const ReportQueue&) = delete;
    ReportQueue& operator=(const ReportQueue&) = delete;
    ~ReportQueue() { Stop(); }

    bool Active() const { return static_cast<bool>(m_handler); }

    void Push(Event event)
    {
        if (!m_handler)
            return;
        {
            std::lock_guard lock(m_mutex);
            if (m_waiting.size() < kMaxWaiting)
                m_waiting.push_back(std::move(event));
        }
        m_wake.notify_one();
    }

    // Reports what still waits, then ends the thread.
    void Stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    void Run()
    {
        std::vector<Event> batch;
        for (;;) {
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stopping || !m_waiting.empty(); });
                if (m_waiting.empty())
                    return;
                batch.swap(m_waiting);
            }
            for (const Event& event : batch)
                m_handler(event);
            batch.clear();
        }
    }

    std::function<void(const Event&)> m_handler;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<Event> m_waiting;
    bool m_stopping = false;
    std::thread m_thread;
};
