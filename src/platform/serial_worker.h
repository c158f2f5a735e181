#pragma once
// A thread that runs the tasks given to it one after the other, in the order given: for work
// that may wait long (a child process, a D-Bus call) and whose results must keep their order.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace velmo {

class SerialWorker {
public:
    explicit SerialWorker(std::string name);
    ~SerialWorker();  // runs what is queued, then ends the thread
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    // Safe from any thread.
    void post(std::function<void()> task);

private:
    void run();

    std::string m_name;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::function<void()>> m_queue;
    bool m_closing = false;
    std::thread m_thread;
};

}  // namespace velmo
