#pragma once
// The small notification window that each detection brings up while the floating notification is on.
#include <optional>

#include "platform/app_handle.h"
#include "platform/displays.h"
#include "platform/window.h"

namespace velmo {

inline constexpr const char* float_notify_label = "float-notify";
inline constexpr double float_notify_width = 360;
inline constexpr double float_notify_height = 76;
inline constexpr double float_notify_margin = 16;

WindowSpec float_notify_spec(LogicalPosition position);

// Top-left corner that puts the window 16 logical units inside the monitor's bottom-right corner
// (whole frame, not the work area); (100, 100) without a monitor.
LogicalPosition float_notify_position(const std::optional<Monitor>& monitor);

// The monitor under the pointer, else the main one, else none. Failures are not reported.
std::optional<Monitor> float_notify_monitor(Displays& displays);

// Shows the window where it stands, or creates it at the monitor under the pointer; either way it
// does not take the keyboard focus. Any thread; failures end in a "[window]" line.
void show_float_notify_window(const ApplicationHandle& app);

}  // namespace velmo
