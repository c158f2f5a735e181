#pragma once
// What native code asks of the desktop web-view shell. The GTK backend implements it; tests use a
// fake. Every method is safe from any thread unless it says otherwise.
#include <functional>
#include <string>
#include <string_view>

#include "platform/json.h"
#include "platform/result.h"
#include "platform/window.h"

namespace velmo {

class Shell {
public:
    virtual ~Shell() = default;

    // The window with exactly this label, or null.
    virtual WindowRef find_window(std::string_view label) = 0;
    // Fails with the duplicate-label error when a window with the label exists.
    virtual Result<WindowRef> create_window(const WindowSpec& spec) = 0;
    // Delivers `{event, payload}` to every web view that listens for `event`. Failures are dropped.
    virtual void emit_to_all(std::string_view event, const Json& payload) = 0;
    // The same, for the web view of the window with this label only.
    virtual void emit_to(std::string_view label, std::string_view event, const Json& payload) = 0;

    // Runs `fn` on the main thread: at once when already there, else queued without waiting.
    virtual void run_on_main(std::function<void()> fn) = 0;
    // Runs `fn` on the main thread and waits for it to finish.
    virtual void run_on_main_sync(std::function<void()> fn) = 0;
    virtual bool on_main_thread() const = 0;

    // Ends the event loop; the process exits from it.
    virtual void quit() = 0;
};

}  // namespace velmo
