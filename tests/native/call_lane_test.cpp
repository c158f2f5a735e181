// A window's bridge calls run one after another in the order they came, also when one of them
// finishes later on another thread; a step that finishes at once lets the next one run at once.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "platform/serial_worker.h"

namespace velmo {
namespace {

// Stands in for the main loop: functions handed back to it run when the test pumps it.
struct MainLoop {
    std::deque<std::function<void()>> queued;
    void pump() {
        while (!queued.empty()) {
            auto fn = std::move(queued.front());
            queued.pop_front();
            fn();
        }
    }
};

TEST(CallLane, StepsRunInOrderAndWaitForOneFinishingLater) {
    MainLoop loop;
    CallLane lane([&](std::function<void()> fn) { loop.queued.push_back(std::move(fn)); });
    std::vector<std::string> ran;
    CallLane::Finish later;
    lane.submit([&](CallLane::Finish finish) { ran.push_back("save"), later = finish; });
    lane.submit([&](CallLane::Finish finish) { ran.push_back("version"), finish(); });
    lane.submit([&](CallLane::Finish finish) { ran.push_back("title"), finish(); });
    loop.pump();
    EXPECT_EQ(ran, std::vector<std::string>{"save"});

    SerialWorker worker("lane-test");
    std::promise<void> done;
    worker.post([&] { later(), later(), done.set_value(); });  // a second finish is ignored
    done.get_future().wait();
    EXPECT_EQ(ran, std::vector<std::string>{"save"});  // only once the main loop takes it back
    loop.pump();
    EXPECT_EQ(ran, (std::vector<std::string>{"save", "version", "title"}));

    lane.submit([&](CallLane::Finish finish) { ran.push_back("next"), finish(); });
    loop.pump();
    EXPECT_EQ(ran.back(), "next");
}

TEST(SerialWorker, RunsJobsOneAfterAnotherInOrder) {
    SerialWorker worker("order-test");
    std::vector<int> seen;
    std::promise<void> done;
    for (int i = 0; i < 100; ++i) worker.post([&, i] { seen.push_back(i); });
    worker.post([&] { done.set_value(); });
    done.get_future().wait();
    ASSERT_EQ(seen.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[size_t(i)], i);
}

}  // namespace
}  // namespace velmo
