/*
 * Runs delayed tasks on one thread, ordered by deadline. after inserts a deadline and notifies;
 * run sleeps until the earliest deadline or until a change, then runs each due task outside the
 * lock. The Deadlines state is shared with the thread's lambda, so it survives the TimerThread
 * when the destructor has to detach.
 */
#include "platform/timer_thread.h"

#include <pthread.h>

#include <condition_variable>
#include <map>
#include <mutex>

namespace velmo {

struct TimerThread::Deadlines {
    using Clock = std::chrono::steady_clock;
    std::mutex mutex;
    std::condition_variable changed;
    // A multimap keeps tasks with equal deadlines, in the order they were added.
    std::multimap<Clock::time_point, std::function<void()>> due;
    bool stopping = false;

    void run() {
        pthread_setname_np(pthread_self(), "timers");
        std::unique_lock lock(mutex);
        while (!stopping) {
            if (due.empty()) {
                changed.wait(lock);
                continue;
            }
            auto next = due.begin();
            // Any after call wakes this wait, so a newly added earlier deadline is picked up;
            // spurious wakeups just loop.
            if (next->first > Clock::now()) {
                changed.wait_until(lock, next->first);
                continue;
            }
            auto task = std::move(next->second);
            due.erase(next);
            // Unlocked so that a task may call after without deadlocking.
            lock.unlock();
            task();
            task = nullptr;  // what it holds goes now, outside the lock
            lock.lock();
        }
        auto dropped = std::move(due);  // what the dropped tasks hold goes outside the lock
        lock.unlock();
    }
};

TimerThread::TimerThread()
    : m_deadlines(std::make_shared<Deadlines>()), m_thread([deadlines = m_deadlines] { deadlines->run(); }) {}

TimerThread::~TimerThread() {
    {
        std::lock_guard lock(m_deadlines->mutex);
        m_deadlines->stopping = true;
    }
    m_deadlines->changed.notify_all();
    // Joining from the thread itself would throw, which happens when a task drops the last owner
    // of this object.
    if (m_thread.get_id() == std::this_thread::get_id())
        m_thread.detach();  // a task let go of the last owner: the thread ends after it
    else
        m_thread.join();
}

void TimerThread::after(std::chrono::milliseconds delay, std::function<void()> task) {
    {
        std::lock_guard lock(m_deadlines->mutex);
        m_deadlines->due.emplace(Deadlines::Clock::now() + delay, std::move(task));
    }
    m_deadlines->changed.notify_all();
}

}  // namespace velmo
