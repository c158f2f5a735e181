#pragma once
// A fake desktop shell behind a real ApplicationHandle, for tests of code that uses windows,
// events, managed state and tasks. Windows are plain records; every window operation and every
// emitted event lands, in order, in one journal that tests can read or wait on from any thread.
// "Main thread" work runs inline on the caller's thread.
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/app_handle.h"
#include "platform/shell.h"
#include "platform/window.h"

namespace velmo::fakes {

using Clock = std::chrono::steady_clock;

// One entry of the journal: "create convert-panel", "show convert-panel", "focus …", "hide …",
// or "emit auto-parse-link" (with the payload).
struct JournalEntry {
    std::string what;
    Json payload;
    Clock::time_point at;
};

class Journal {
public:
    void add(std::string what, Json payload = nullptr) {
        {
            std::lock_guard lock(m_mutex);
            m_entries.push_back({std::move(what), std::move(payload), Clock::now()});
        }
        m_changed.notify_all();
    }
    std::vector<JournalEntry> entries() const {
        std::lock_guard lock(m_mutex);
        return m_entries;
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const auto& entry : entries()) out.push_back(entry.what);
        return out;
    }
    // Waits until an entry `what` is present; that entry, or nothing after `timeout`.
    std::optional<JournalEntry> wait_for(const std::string& what, std::chrono::milliseconds timeout) const {
        std::unique_lock lock(m_mutex);
        std::optional<JournalEntry> found;
        m_changed.wait_for(lock, timeout, [&] {
            for (const auto& entry : m_entries)
                if (entry.what == what) found = entry;
            return found.has_value();
        });
        return found;
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<JournalEntry> m_entries;
};

class FakeAppWindow final : public Window {
public:
    FakeAppWindow(WindowSpec spec, std::shared_ptr<Journal> journal)
        : m_spec(std::move(spec)), m_journal(std::move(journal)) {
        visible = m_spec.visible;
        focused = m_spec.focused;
    }

    const std::string& label() const override { return m_spec.label; }
    const WindowSpec& spec() const { return m_spec; }

    Result<void> show() override { return operate("show", show_error, [this] { visible = true; }); }
    Result<void> focus() override { return operate("focus", focus_error, [this] { focused = true; }); }
    Result<void> hide() override {
        return operate("hide", hide_error, [this] {
            visible = false;
            focused = false;
        });
    }
    Result<void> close() override { return operate("close", std::nullopt, [] {}); }
    Result<void> minimize() override { return operate("minimize", std::nullopt, [] {}); }
    Result<void> toggle_maximize() override { return operate("toggle_maximize", std::nullopt, [] {}); }
    Result<void> start_dragging() override { return operate("start_dragging", std::nullopt, [] {}); }
    Result<void> set_position(LogicalPosition position) override {
        return operate("set_position", std::nullopt, [&] { m_spec.position = position; });
    }
    Result<bool> is_visible() override { return visible; }

    // Makes the next operations of that kind fail with this text.
    std::optional<std::string> show_error, focus_error, hide_error;
    bool visible = true;
    bool focused = true;

private:
    template <class Fn>
    Result<void> operate(const char* what, const std::optional<std::string>& error, Fn&& apply) {
        m_journal->add(std::string(what) + " " + m_spec.label);
        if (error) return make_error(*error);
        apply();
        return {};
    }

    WindowSpec m_spec;
    std::shared_ptr<Journal> m_journal;
};

class FakeAppShell final : public Shell {
public:
    explicit FakeAppShell(std::shared_ptr<Journal> journal) : journal(std::move(journal)) {}

    WindowRef find_window(std::string_view label) override { return window(std::string(label)); }
    Result<WindowRef> create_window(const WindowSpec& spec) override {
        journal->add("create " + spec.label);
        if (create_error) return make_error(*create_error);
        std::lock_guard lock(m_mutex);
        if (m_windows.contains(spec.label)) return make_error("a window with the label `" + spec.label + "` exists");
        auto created = std::make_shared<FakeAppWindow>(spec, journal);
        m_windows[spec.label] = created;
        return WindowRef(created);
    }
    void emit_to_all(std::string_view event, const Json& payload) override {
        journal->add("emit " + std::string(event), payload);
    }
    void emit_to(std::string_view label, std::string_view event, const Json& payload) override {
        journal->add("emit " + std::string(event) + " to " + std::string(label), payload);
    }
    void run_on_main(std::function<void()> fn) override { fn(); }
    void run_on_main_sync(std::function<void()> fn) override { fn(); }
    bool on_main_thread() const override { return true; }
    void quit() override { journal->add("quit"); }

    // A window that exists before the code under test runs (not journalled).
    std::shared_ptr<FakeAppWindow> add_window(WindowSpec spec) {
        auto added = std::make_shared<FakeAppWindow>(std::move(spec), journal);
        std::lock_guard lock(m_mutex);
        m_windows[added->label()] = added;
        return added;
    }
    std::shared_ptr<FakeAppWindow> window(const std::string& label) {
        std::lock_guard lock(m_mutex);
        auto it = m_windows.find(label);
        return it == m_windows.end() ? nullptr : it->second;
    }

    std::shared_ptr<Journal> journal;
    std::optional<std::string> create_error;

private:
    std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<FakeAppWindow>> m_windows;
};

// The fake shell, a registry and a task pool behind one handle. `workers` 0 queues tasks forever.
struct FakeApp {
    explicit FakeApp(size_t workers = 1)
        : journal(std::make_shared<Journal>()),
          shell(std::make_shared<FakeAppShell>(journal)),
          registry(std::make_shared<TypeRegistry>()),
          tasks(std::make_shared<TaskPool>(workers)),
          network_tasks(std::make_shared<TaskPool>(workers)),
          handle(shell, registry, tasks, network_tasks),
          m_workers(workers) {}

    // Waits until every queued task has run and been released, so that no task (holding a copy of
    // the handle, and so the pool) outlives the fake and ends the pool on its own worker.
    ~FakeApp() {
        if (m_workers == 0) return;
        for (auto* pool : {tasks.get(), network_tasks.get()}) {
            std::promise<void> drained;
            pool->spawn([&] { drained.set_value(); });
            drained.get_future().wait();
        }
    }
    FakeApp(const FakeApp&) = delete;
    FakeApp& operator=(const FakeApp&) = delete;

    // Registers `value` as managed state of its own type.
    template <class T>
    std::shared_ptr<T> manage(std::shared_ptr<T> value) {
        registry->put<T>(value);
        return value;
    }
    // Registers `value` as the service `Interface` and returns it as its own type.
    template <class Interface, class T>
    std::shared_ptr<T> provide(std::shared_ptr<T> value) {
        registry->put<Interface>(value);
        return value;
    }

    std::shared_ptr<Journal> journal;
    std::shared_ptr<FakeAppShell> shell;
    std::shared_ptr<TypeRegistry> registry;
    std::shared_ptr<TaskPool> tasks;
    std::shared_ptr<TaskPool> network_tasks;
    ApplicationHandle handle;

private:
    size_t m_workers;
};

}  // namespace velmo::fakes
