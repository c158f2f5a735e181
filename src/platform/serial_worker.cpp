#include "platform/serial_worker.h"

#include <pthread.h>

#include <atomic>
#include <thread>

namespace velmo {

SerialWorker::SerialWorker(std::string name) : m_queue(std::make_shared<Queue>()) {
    std::thread([queue = m_queue, name = std::move(name)] {
        pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
        for (;;) {
            Job job;
            {
                std::unique_lock lock(queue->mutex);
                queue->ready.wait(lock, [&] { return !queue->jobs.empty(); });
                job = std::move(queue->jobs.front());
                queue->jobs.pop_front();
            }
            job();
        }
    }).detach();
}

void SerialWorker::post(Job job) {
    {
        std::lock_guard lock(m_queue->mutex);
        m_queue->jobs.push_back(std::move(job));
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
        auto finished_inline = std::make_shared<bool>(false);
        auto in_step = std::make_shared<bool>(true);
        auto once = std::make_shared<std::atomic<bool>>(false);
        step([state, finished_inline, in_step, once] {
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
        if (!*finished_inline && state->running) return;  // finishes later
    }
}

}  // namespace velmo
