#pragma once
// A thread that runs the tasks given to it one after the other, in the order given: for work
// that may wait long (a child process, a D-Bus call, a file write) and whose results must keep
// their order.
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

}  // namespace velmo
