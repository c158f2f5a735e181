#pragma once
// Opening and hiding the convert panel on request, and the `auto-parse-link` event.
#include <chrono>
#include <optional>

#include "platform/app_handle.h"
#include "platform/json.h"
#include "platform/result.h"

namespace velmo {

inline constexpr const char* auto_parse_link_event = "auto-parse-link";
// A panel created just now has no listener until its page has loaded; the event waits this long.
inline constexpr std::chrono::milliseconds auto_parse_link_delay{400};

// Shows and focuses the panel, or creates it. With `auto_parse_link` true the event goes out at
// once to an existing panel, and 400 ms later from a short-lived thread to a panel created now.
// Always null.
Result<Json> open_convert_panel(const ApplicationHandle& app, std::optional<bool> auto_parse_link);

// Hides the panel when it exists; the hide's error text otherwise.
Result<Json> hide_convert_panel(const ApplicationHandle& app);

// Sends `auto-parse-link` with a null payload to every window.
Result<void> emit_auto_parse_link(const ApplicationHandle& app);
// Thread body: waits 400 ms, emits, drops the result.
void emit_auto_parse_link_later(ApplicationHandle app);

// Event names hold only letters, digits, '-', '/', ':' and '_'.
bool is_valid_event_name(std::string_view name);

}  // namespace velmo
