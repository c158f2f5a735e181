#include "platform/timer_thread.h"

#include <pthread.h>

namespace velmo {

TimerThread::TimerThread() : m_thread([this] { run(); }) {}

TimerThread::~TimerThread() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void TimerThread::after(std::chrono::milliseconds delay, std::function<void()> task) {
    {
        std::lock_guard lock(m_mutex);
        m_due.emplace(Clock::now() + delay, std::move(task));
    }
    m_changed.notify_all();
}

void TimerThread::run() {
    pthread_setname_np(pthread_self(), "timers");
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        if (m_due.empty()) {
            m_changed.wait(lock);
            continue;
        }
        auto next = m_due.begin();
        if (next->first > Clock::now()) {
            m_changed.wait_until(lock, next->first);
            continue;
        }
        auto task = std::move(next->second);
        m_due.erase(next);
        lock.unlock();
        task();
        lock.lock();
    }
}

}  // namespace velmo
