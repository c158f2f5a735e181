#pragma once
// The async task runtime (a small worker pool owned by the application) and detached threads.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/result.h"

namespace velmo {

inline constexpr size_t default_thread_stack = 2 * 1024 * 1024;

// Background workers yield the processor to the program's other threads (the windows' drawing,
// the web processes): their work waits on the network rather than on the processor.
enum class TaskPriority { Normal, Background };
inline constexpr int background_nice = 10;

class TaskPool {
public:
    // The workers' thread name keeps at most 15 characters.
    explicit TaskPool(size_t workers, std::string name = "task-worker", TaskPriority priority = TaskPriority::Normal);
    ~TaskPool();
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    // Queues `task`; the handle is not kept, nobody waits for it. Safe from any thread.
    void spawn(std::function<void()> task);

private:
    void work(const std::string& name, TaskPriority priority);

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::function<void()>> m_queue;
    std::vector<std::thread> m_workers;
    bool m_stopping = false;
};

// Starts a detached thread with the given stack size and name (at most 15 characters are kept).
Result<void> spawn_thread(std::string name, size_t stack_size, std::function<void()> body);

// Starts a thread with the given stack, runs `body` on it and waits for it to end.
Result<void> run_on_thread_and_join(size_t stack_size, std::function<void()> body);

inline void sleep_for(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }
inline void sleep_until(std::chrono::steady_clock::time_point when) { std::this_thread::sleep_until(when); }

}  // namespace velmo
