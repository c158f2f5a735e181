// The timer thread, the serial worker and the task pool: order, letting go of them from their own
// tasks, and the pool's priority.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/serial_worker.h"
#include "platform/tasks.h"
#include "platform/timer_thread.h"

namespace velmo {
namespace {

using namespace std::chrono_literals;

TEST(TimerThread, RunsTasksByDeadlineNotByArrival) {
    TimerThread timers;
    std::mutex mutex;
    std::vector<int> order;
    std::promise<void> last;
    auto record = [&](int n) {
        std::lock_guard lock(mutex);
        order.push_back(n);
        if (order.size() == 3) last.set_value();
    };
    timers.after(300ms, [&] { record(3); });
    timers.after(0ms, [&] { record(1); });
    timers.after(100ms, [&] { record(2); });
    ASSERT_EQ(last.get_future().wait_for(10s), std::future_status::ready);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(TaskPool, BackgroundWorkersRunAtALowerPriorityThanTheirCaller) {
    const int caller = ::getpriority(PRIO_PROCESS, pid_t(::gettid()));
    for (auto [priority, expected] : {std::pair{TaskPriority::Normal, caller},
                                      std::pair{TaskPriority::Background, std::min(caller + background_nice, 19)}}) {
        std::promise<int> seen;
        TaskPool pool(1, "test", priority);
        pool.spawn([&] { seen.set_value(::getpriority(PRIO_PROCESS, pid_t(::gettid()))); });
        EXPECT_EQ(seen.get_future().get(), expected);
    }
}

TEST(SerialWorker, RunsTasksInTheOrderGiven) {
    std::vector<int> order;
    {
        SerialWorker worker("test");
        for (int i = 0; i < 100; ++i) worker.post([&order, i] { order.push_back(i); });
    }  // runs what is queued before it ends
    ASSERT_EQ(order.size(), 100u);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
}

// Set when destroyed, after the worker or timer it holds (members go in reverse order).
struct Signal {
    std::shared_ptr<std::promise<void>> gone = std::make_shared<std::promise<void>>();
    ~Signal() {
        if (gone) gone->set_value();
    }
    Signal() = default;
    Signal(Signal&& other) noexcept : gone(std::move(other.gone)) {}
};

template <class Thread>
struct LastOwner {
    Signal signal;
    std::shared_ptr<Thread> thread;
};

TEST(SerialWorker, MayBeLetGoOfByItsOwnLastTask) {
    auto worker = std::make_shared<SerialWorker>("test");
    auto hold = std::make_shared<LastOwner<SerialWorker>>(LastOwner<SerialWorker>{Signal{}, worker});
    auto gone = hold->signal.gone->get_future();
    std::promise<void> go;
    worker->post([hold, ready = go.get_future().share()] { ready.wait(); });
    hold.reset();
    worker.reset();  // the running task now holds the last reference
    go.set_value();
    EXPECT_EQ(gone.wait_for(10s), std::future_status::ready);
}

TEST(TimerThread, MayBeLetGoOfByItsOwnLastTask) {
    auto timers = std::make_shared<TimerThread>();
    auto hold = std::make_shared<LastOwner<TimerThread>>(LastOwner<TimerThread>{Signal{}, timers});
    auto gone = hold->signal.gone->get_future();
    std::promise<void> go;
    timers->after(0ms, [hold, ready = go.get_future().share()] { ready.wait(); });
    hold.reset();
    timers.reset();  // the task, when it runs, holds the last reference
    go.set_value();
    EXPECT_EQ(gone.wait_for(10s), std::future_status::ready);
}

}  // namespace
}  // namespace velmo
