#pragma once
// Delayed work without a sleeping worker: one thread keeps the deadlines and runs each task when
// it is due. Tasks run on that thread, so they must be short; hand longer work to the task pool.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace velmo {

class TimerThread {
public:
    TimerThread();
    ~TimerThread();  // drops the tasks not yet due
    TimerThread(const TimerThread&) = delete;
    TimerThread& operator=(const TimerThread&) = delete;

    // Runs `task` once `delay` has passed. Safe from any thread.
    void after(std::chrono::milliseconds delay, std::function<void()> task);

private:
    using Clock = std::chrono::steady_clock;
    void run();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::multimap<Clock::time_point, std::function<void()>> m_due;
    bool m_stopping = false;
    std::thread m_thread;
};

}  // namespace velmo
