#pragma once
// Delayed work without a sleeping worker: one thread keeps the deadlines and runs each task when
// it is due. Tasks run on that thread, so they must be short; hand longer work on.
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace velmo {

class TimerThread {
public:
    TimerThread();
    // Drops the tasks not yet due; waits for the thread unless called from a task.
    ~TimerThread();
    TimerThread(const TimerThread&) = delete;
    TimerThread& operator=(const TimerThread&) = delete;

    // Runs `task` once `delay` has passed. Safe from any thread.
    void after(std::chrono::milliseconds delay, std::function<void()> task);

private:
    struct Deadlines;
    std::shared_ptr<Deadlines> m_deadlines;  // shared with the thread, which may outlive this object
    std::thread m_thread;
};

}  // namespace velmo
