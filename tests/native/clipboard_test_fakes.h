#pragma once
#include <atomic>
// Fakes of the shell, windows, pasteboard and displays for the watcher and float-notify tests.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "clipboard/states.h"
#include "platform/app_handle.h"
#include "platform/displays.h"
#include "platform/pasteboard.h"
#include "platform/shell.h"

namespace velmo::testing {

// True when another thread can take the state's lock within a second. The probe thread is detached,
// so a lock held by the caller makes this false instead of hanging.
template <class State>
bool lock_is_free(const std::shared_ptr<State>& state) {
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    std::thread([state, done] {
        state->with_lock([](auto&) {});
        done->set_value();
    }).detach();
    return future.wait_for(std::chrono::seconds(1)) == std::future_status::ready;
}

// A copy of the state's value taken on another thread; none when its lock stays taken for a second.
template <class State>
auto copy_from_other_thread(const std::shared_ptr<State>& state) -> std::optional<decltype(state->lock_state())> {
    using Value = decltype(state->lock_state());
    auto done = std::make_shared<std::promise<Value>>();
    auto future = done->get_future();
    std::thread([state, done] { done->set_value(state->lock_state()); }).detach();
    if (future.wait_for(std::chrono::seconds(1)) != std::future_status::ready) return std::nullopt;
    return future.get();
}

class FakeWindow final : public Window {
public:
    explicit FakeWindow(WindowSpec spec) : spec(std::move(spec)) {}
    const std::string& label() const override { return spec.label; }
    Result<void> show() override {
        ++shows;
        if (show_error) return make_error(*show_error);
        return {};
    }
    Result<void> focus() override {
        ++focuses;
        if (focus_error) return make_error(*focus_error);
        return {};
    }
    Result<void> hide() override { return {}; }
    Result<void> close() override { return {}; }
    Result<void> minimize() override { return {}; }
    Result<void> toggle_maximize() override { return {}; }
    Result<void> start_dragging() override { return {}; }
    Result<void> set_position(LogicalPosition position) override {
        ++moves;
        spec.position = position;
        return {};
    }
    Result<bool> is_visible() override { return true; }

    WindowSpec spec;
    int shows = 0, focuses = 0, moves = 0;
    std::optional<std::string> show_error, focus_error;
};

class FakeShell final : public Shell {
public:
    WindowRef find_window(std::string_view label) override {
        probe("find_window");
        auto it = windows.find(std::string(label));
        return it == windows.end() ? nullptr : it->second;
    }
    Result<WindowRef> create_window(const WindowSpec& spec) override {
        probe("create_window");
        created.push_back(spec);
        if (create_error) return make_error(*create_error);
        auto window = std::make_shared<FakeWindow>(spec);
        windows[spec.label] = window;
        return WindowRef(window);
    }
    void emit_to_all(std::string_view event, const Json& payload) override {
        probe("emit_to_all");
        events.emplace_back(std::string(event), payload);
    }
    void emit_to(std::string_view, std::string_view, const Json&) override {}
    void run_on_main(std::function<void()> fn) override { fn(); }
    void run_on_main_sync(std::function<void()> fn) override { fn(); }
    bool on_main_thread() const override { return true; }
    void quit() override {}

    std::shared_ptr<FakeWindow> window(const std::string& label) {
        auto it = windows.find(label);
        return it == windows.end() ? nullptr : it->second;
    }

    std::function<void(const char* operation)> probe = [](const char*) {};
    std::map<std::string, std::shared_ptr<FakeWindow>> windows;
    std::vector<WindowSpec> created;
    std::vector<std::pair<std::string, Json>> events;
    std::optional<std::string> create_error;
};

// Answers reads from a queue; the last answer repeats once the queue has one left.
class FakePasteboard final : public Pasteboard {
public:
    using Answer = Result<std::optional<std::string>>;

    static Answer text(std::string value) { return std::optional<std::string>(std::move(value)); }
    static Answer no_text() { return std::optional<std::string>(); }
    static Answer failure(std::string error) { return make_error(std::move(error)); }

    void set(Answer answer) {
        std::lock_guard lock(m_mutex);
        m_answers.assign(1, std::move(answer));
    }
    void push(Answer answer) {
        std::lock_guard lock(m_mutex);
        m_answers.push_back(std::move(answer));
    }

    Result<void> open() override {
        if (open_error) return make_error(*open_error);
        return {};
    }
    Answer clipboard_read_text() override {
        probe();
        std::lock_guard lock(m_mutex);
        ++reads;
        if (m_answers.empty()) return no_text();
        Answer answer = m_answers.front();
        if (m_answers.size() > 1) m_answers.pop_front();
        return answer;
    }
    std::optional<uint64_t> change_count() override { return changes.load() ? std::optional(changes.load() - 1) : std::nullopt; }
    // Blocks for real until the count moves, as the platform's does.
    void wait_for_change(uint64_t seen) override {
        std::unique_lock lock(m_wait_mutex);
        if (!unchanged_since(seen)) return;
        ++m_blocked;
        m_wait_changed.notify_all();
        if (!blocks) return;
        m_wait_changed.wait(lock, [&] { return !unchanged_since(seen); });
    }

    // The same or another owner takes the pasteboard; wakes a waiter.
    void new_owner() {
        {
            std::lock_guard lock(m_wait_mutex);
            ++changes;
        }
        m_wait_changed.notify_all();
    }
    // True once `n` waits have found the count unchanged; false if that has not happened within
    // 30 s, so that a watcher that never waits fails the test instead of hanging it.
    bool await_blocked(int n) {
        std::unique_lock lock(m_wait_mutex);
        return m_wait_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_blocked >= n; });
    }
    int blocked_waits() {
        std::lock_guard lock(m_wait_mutex);
        return m_blocked;
    }

    std::function<void()> probe = [] {};
    std::optional<std::string> open_error;
    int reads = 0;
    std::atomic<uint64_t> changes{0};  // 0: owner changes are not reported; else the count + 1
    bool blocks = true;  // false: a wait that finds the count unchanged returns at once

private:
    bool unchanged_since(uint64_t seen) const { return changes.load() != 0 && changes.load() - 1 == seen; }

    std::mutex m_mutex;
    std::deque<Answer> m_answers;
    std::mutex m_wait_mutex;
    std::condition_variable m_wait_changed;
    int m_blocked = 0;
};

class FakeDisplays final : public Displays {
public:
    std::vector<Monitor> monitors() override { return all; }
    Result<PhysicalPoint> query_cursor_position() override {
        probe();
        ++cursor_queries;
        if (!cursor) return make_error("no pointer");
        return *cursor;
    }
    Result<std::optional<Monitor>> monitor_at_point(PhysicalPoint point) override {
        probe();
        ++point_lookups;
        if (point_lookup_fails) return make_error("lookup failed");
        return monitor_containing(all, point);
    }
    std::optional<Monitor> main_monitor() override {
        probe();
        ++main_lookups;
        return main;
    }

    std::function<void()> probe = [] {};
    std::vector<Monitor> all;
    std::optional<Monitor> main;
    std::optional<PhysicalPoint> cursor;
    bool point_lookup_fails = false;
    int cursor_queries = 0, point_lookups = 0, main_lookups = 0;
};

inline Monitor monitor(int32_t x, int32_t y, uint32_t width, uint32_t height, double scale) {
    return Monitor{PhysicalRect{x, y, width, height}, scale, PhysicalRect{x, y, width, height}};
}

// An application handle over a fake shell, with its own registry and no workers.
inline ApplicationHandle fake_app(const std::shared_ptr<FakeShell>& shell,
                                  std::shared_ptr<TypeRegistry> registry = std::make_shared<TypeRegistry>()) {
    return ApplicationHandle(shell, std::move(registry), std::make_shared<TaskPool>(0));
}

}  // namespace velmo::testing
