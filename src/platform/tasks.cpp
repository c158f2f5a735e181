/*
 * Runs queued closures on a fixed set of worker threads, and starts raw pthreads with a chosen
 * stack size. spawn pushes onto a mutex-guarded deque and wakes one worker; work pops a task and
 * runs it outside the lock. The destructor sets m_stopping, wakes every worker and joins them. A
 * worker returns only when the queue is empty, so tasks queued before destruction still run.
 * start_thread passes the name and body to the new thread in a heap ThreadStart, which that thread
 * then owns.
 */
#include "platform/tasks.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace velmo {

TaskPool::TaskPool(size_t workers, std::string name, TaskPriority priority) {
    // Each worker gets its own copy of name and starts at once; the mutex, condition and queue are
    // already constructed because they are declared before m_workers.
    for (size_t i = 0; i < workers; ++i) m_workers.emplace_back([this, name, priority] { work(name, priority); });
}

TaskPool::~TaskPool() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_ready.notify_all();
    for (auto& worker : m_workers) worker.join();
}

void TaskPool::spawn(std::function<void()> task) {
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(task));
    }
    m_ready.notify_one();
}

void TaskPool::work(const std::string& name, TaskPriority priority) {
    // Linux thread names hold 15 characters plus the terminator, hence the cut.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
    // On Linux a thread's nice value is its own (inherited from its creator); a failure leaves the
    // worker where it was.
    if (priority == TaskPriority::Background) {
        const auto self = id_t(::gettid());
        (void)::setpriority(PRIO_PROCESS, self, std::min(::getpriority(PRIO_PROCESS, self) + background_nice, 19));
    }
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(m_mutex);
            m_ready.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            // Reached with an empty queue only when stopping, so the queue is drained before the
            // worker ends.
            if (m_queue.empty()) return;
            task = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // Run with the lock released so that spawn and the other workers are not blocked for the
        // task's duration.
        task();
    }
}

namespace {

struct ThreadStart {
    std::string name;
    std::function<void()> body;
};

void* thread_entry(void* raw) {
    // The new thread takes ownership here, so the ThreadStart is freed once body returns.
    std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(raw));
    if (!start->name.empty()) pthread_setname_np(pthread_self(), start->name.substr(0, 15).c_str());
    start->body();
    return nullptr;
}

Result<pthread_t> start_thread(std::string name, size_t stack_size, std::function<void()> body) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (int rc = pthread_attr_setstacksize(&attr, stack_size); rc != 0) {
        pthread_attr_destroy(&attr);
        return make_error(std::strerror(rc));
    }
    // Owned by thread_entry once pthread_create succeeds; if creation fails it is deleted below
    // instead.
    auto* start = new ThreadStart{std::move(name), std::move(body)};
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, thread_entry, start);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete start;
        return make_error(std::strerror(rc));
    }
    return thread;
}

}  // namespace

Result<void> spawn_thread(std::string name, size_t stack_size, std::function<void()> body) {
    auto thread = start_thread(std::move(name), stack_size, std::move(body));
    if (!thread) return thread.error();
    // Detached, so the thread's resources are released when body returns, with nobody joining.
    pthread_detach(thread.value());
    return {};
}

Result<void> run_on_thread_and_join(size_t stack_size, std::function<void()> body) {
    auto thread = start_thread("app-context", stack_size, std::move(body));
    if (!thread) return thread.error();
    // The caller blocks until body has finished on the new stack.
    pthread_join(thread.value(), nullptr);
    return {};
}

}  // namespace velmo
