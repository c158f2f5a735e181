/*
 * SerialWorker runs posted tasks on its own thread in posting order; the queue is shared by the
 * object and the thread, so the thread can finish the queue after the object is gone. CallLane
 * sequences main-thread steps: each step gets a one-shot finish callback that may fire from any
 * thread, goes back to the main thread through `resume`, and starts the next waiting step.
 */
#include "platform/serial_worker.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace velmo {

struct SerialWorker::Queue {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::function<void()>> tasks;
    bool closing = false;

    void run(const std::string& name) {
        pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
        std::unique_lock lock(mutex);
        for (;;) {
            ready.wait(lock, [this] { return closing || !tasks.empty(); });
            // The wait returns with an empty queue only once closing is set, so every task posted
            // before the destructor still runs before the thread ends.
            if (tasks.empty()) return;
            auto task = std::move(tasks.front());
            tasks.pop_front();
            // The lock is released while a task runs, so the task and other threads can post
            // without blocking.
            lock.unlock();
            task();
            task = nullptr;  // what it holds goes now, outside the lock
            lock.lock();
        }
    }
};

SerialWorker::SerialWorker(std::string name)
    : m_queue(std::make_shared<Queue>()), m_thread([queue = m_queue, name = std::move(name)] { queue->run(name); }) {}

SerialWorker::~SerialWorker() {
    {
        std::lock_guard lock(m_queue->mutex);
        m_queue->closing = true;
    }
    m_queue->ready.notify_one();
    // When a task drops the last owner, the destructor runs on the worker thread itself, and a
    // thread cannot join itself; the detached thread keeps the Queue alive through its own shared
    // pointer.
    if (m_thread.get_id() == std::this_thread::get_id())
        m_thread.detach();  // the last task let go of this worker: the thread ends after it
    else
        m_thread.join();
}

void SerialWorker::post(std::function<void()> task) {
    {
        std::lock_guard lock(m_queue->mutex);
        m_queue->tasks.push_back(std::move(task));
    }
    m_queue->ready.notify_one();
}


void CallLane::submit(Step step) {
    m_state->waiting.push_back(std::move(step));
    if (!m_state->running) run_next(m_state);
}

void CallLane::run_next(const std::shared_ptr<State>& state) {
    // A loop rather than recursion: steps that finish at once run the next one here.
    while (!state->running && !state->waiting.empty()) {
        Step step = std::move(state->waiting.front());
        state->waiting.pop_front();
        state->running = true;
        // finished_inline and in_step tell whether finish came during the step call, when the loop
        // continues, or later, when resume restarts the lane through run_next.
        auto finished_inline = std::make_shared<bool>(false);
        auto in_step = std::make_shared<bool>(true);
        auto once = std::make_shared<std::atomic<bool>>(false);
        step([state, finished_inline, in_step, once] {
            // Atomic because finish may fire from any thread; a second call to finish does
            // nothing.
            if (once->exchange(true)) return;
            state->resume([state, finished_inline, in_step] {
                state->running = false;
                if (*in_step)
                    *finished_inline = true;  // the loop below goes on
                else
                    run_next(state);
            });
        });
        *in_step = false;
        // The step is still running, so the lane waits for its finish.
        if (!*finished_inline && state->running) return;  // finishes later
    }
}

}  // namespace velmo
