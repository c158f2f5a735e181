#pragma once
// Hands work to the GTK main loop. GTK and WebKit are touched only on the main thread.
#include <functional>

namespace velmo::gtk {

void remember_main_thread();
bool on_main_thread();
// Queues `fn` on the main loop, or runs it at once when called on the main thread.
void run_on_main(std::function<void()> fn);
// Queues `fn` on the main loop at `priority` (a GLib idle priority): it runs once the loop has
// nothing more urgent to do. Called on the main thread.
void run_when_idle(std::function<void()> fn, int priority);
// Runs `fn` on the main thread and waits for it.
void run_on_main_sync(const std::function<void()>& fn);

}  // namespace velmo::gtk
