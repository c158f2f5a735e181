/*
 * Passes work to the GLib default main loop so that GTK and WebKit calls run on the thread saved
 * by remember_main_thread. Each callable is copied to the heap to pass through GLib's gpointer and
 * is freed after it runs.
 */
#include "platform/gtk/main_thread.h"

#include <glib.h>

#include <future>
#include <thread>

namespace velmo::gtk {

namespace {
// Until remember_main_thread runs this holds a default id, which matches no running thread, so
// on_main_thread is false.
std::thread::id main_thread_id;

gboolean run_queued(gpointer data) {
    auto* fn = static_cast<std::function<void()>*>(data);
    (*fn)();
    delete fn;
    return G_SOURCE_REMOVE;
}
}  // namespace

void remember_main_thread() { main_thread_id = std::this_thread::get_id(); }
bool on_main_thread() { return std::this_thread::get_id() == main_thread_id; }

void run_on_main(std::function<void()> fn) {
    if (on_main_thread()) {
        fn();
        return;
    }
    g_main_context_invoke(nullptr, run_queued, new std::function<void()>(std::move(fn)));
}

void run_when_idle(std::function<void()> fn, int priority) {
    // The destroy notify frees the callable when GLib drops the source, whether or not it ran.
    g_idle_add_full(
        priority,
        [](gpointer data) {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(fn)), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void run_on_main_sync(const std::function<void()>& fn) {
    if (on_main_thread()) {
        fn();
        return;
    }
    std::promise<void> done;
    // Capturing by reference works because the caller waits on the future below until set_value.
    run_on_main([&] {
        fn();
        done.set_value();
    });
    done.get_future().wait();
}

}  // namespace velmo::gtk
