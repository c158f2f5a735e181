#pragma once
// The clipboard watcher thread: every 500 ms, while listening is on, reads the pasteboard's text
// and publishes a changed text that is a share link or a Markdown answer. Where the pasteboard
// reports its changes, the thread sleeps through the cycles in which nothing can be new.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "clipboard/states.h"
#include "platform/app_handle.h"
#include "platform/pasteboard.h"

namespace velmo {

inline constexpr std::chrono::milliseconds clipboard_poll_interval{500};
inline constexpr const char* clipboard_detected_event = "clipboard-detected";

// What the watcher thread owns.
struct ClipboardWatcherContext {
    ApplicationHandle app;
    std::shared_ptr<AppSettingsState> settings;
    std::shared_ptr<ShareHostsState> hosts;
    std::shared_ptr<ClipboardState> clipboard;
};

// The read-failure line for the n-th failure in a row: the 1st and every 20th; none otherwise.
std::optional<std::string> read_failure_line(uint32_t n, const std::string& error);

// Sends the entry to every window as `clipboard-detected`.
Result<void> emit_clipboard_detected(const ApplicationHandle& app, ClipboardEntry entry);

// When the next cycle reads: the first of `rhythm_start` + 500 ms, + 1000 ms, ... not before `now`.
std::chrono::steady_clock::time_point next_cycle_boundary(std::chrono::steady_clock::time_point rhythm_start,
                                                          std::chrono::steady_clock::time_point now);

// One watcher's thread-local state and its poll cycle (everything but the sleep).
class ClipboardWatcher {
public:
    ClipboardWatcher(ClipboardWatcherContext context, std::shared_ptr<Pasteboard> pasteboard);

    void poll_once();
    // Blocks while a poll could only find what was already read (a text, or no text at all): the
    // last read succeeded and the pasteboard has reported no change since. Returns at once
    // otherwise (a failed read, which is retried and counted every cycle; a pasteboard that
    // reports no changes; a change already seen).
    void wait_while_unchanged();

    uint32_t failure_count() const { return m_failures; }
    const std::string& last_seen() const { return m_last_seen; }

private:
    void publish(ClipboardEntry entry, bool float_notify);

    ClipboardWatcherContext m_context;
    std::shared_ptr<Pasteboard> m_pasteboard;
    std::string m_last_seen;
    uint32_t m_failures = 0;
    std::optional<uint64_t> m_read_changes;  // the pasteboard's change count at the last successful read
};

// Body of the watcher thread. Returns only when the pasteboard cannot be opened.
void watch_clipboard(ClipboardWatcherContext context);

}  // namespace velmo
