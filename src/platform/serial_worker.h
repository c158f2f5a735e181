#pragma once
// One background thread that runs jobs one after another, in the order they were posted. It lives
// for the program's life (detached), so jobs still queued at exit are dropped with the process.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace velmo {

class SerialWorker {
public:
    using Job = std::function<void()>;

    // Starts the thread, named `name` (at most 15 characters).
    explicit SerialWorker(std::string name);
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    // Safe from any thread.
    void post(Job job);

private:
    struct Queue {
        std::mutex mutex;
        std::condition_variable ready;
        std::deque<Job> jobs;
    };
    std::shared_ptr<Queue> m_queue;
};

// Runs a caller's steps one after another in the order they were submitted, each starting once the
// one before it has finished. A step finishes when it calls its `finish`, at once or later from
// another thread (which hands it back through `resume`). Main thread only, apart from `finish`.
class CallLane {
public:
    using Finish = std::function<void()>;
    using Step = std::function<void(Finish finish)>;
    using Resume = std::function<void(std::function<void()>)>;  // runs a function on the main thread

    explicit CallLane(Resume resume) : m_state(std::make_shared<State>()) { m_state->resume = std::move(resume); }

    void submit(Step step);

private:
    struct State {
        Resume resume;
        std::deque<Step> waiting;
        bool running = false;
    };
    static void run_next(const std::shared_ptr<State>& state);
    std::shared_ptr<State> m_state;
};

}  // namespace velmo
