#pragma once
// A thread that runs the tasks given to it one after the other, in the order given: for work
// that may wait long (a child process, a D-Bus call, a file write) and whose results must keep
// their order.
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace velmo {

class SerialWorker {
public:
    explicit SerialWorker(std::string name);
    // Runs what is queued, then the thread ends; waits for that unless called from a task.
    ~SerialWorker();
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    // Safe from any thread.
    void post(std::function<void()> task);

private:
    struct Queue;
    std::shared_ptr<Queue> m_queue;  // shared with the thread, which may outlive this object
    std::thread m_thread;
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
