/*
 * Builds and shows the floating notification window. `show_float_notify_window` hands
 * `present_window` a builder instead of a ready spec. The builder picks the monitor under the
 * pointer, else the main one, and places the window at that monitor's bottom-right corner before
 * filling the spec.
 */
#include "clipboard/float_notify_window.h"

#include "platform/present_window.h"

namespace velmo {

WindowSpec float_notify_spec(LogicalPosition position) {
    WindowSpec spec;
    spec.label = float_notify_label;
    spec.page = "index.html#/float-notify";
    spec.title = "";
    spec.inner_size = LogicalSize{float_notify_width, float_notify_height};
    spec.min_inner_size = std::nullopt;
    spec.position = position;
    spec.centered = false;
    spec.resizable = false;
    spec.transparent = true;
    spec.decorations = false;
    spec.always_on_top = true;
    spec.shadow = true;
    spec.visible = true;
    // Shown without taking the keyboard from whatever the user is typing in; a click focuses it.
    spec.focused = false;
    // A notice, not a window of its own in the task bar or pager.
    spec.skip_taskbar = true;
    return spec;
}

LogicalPosition float_notify_position(const std::optional<Monitor>& monitor) {
    if (!monitor) return LogicalPosition{100, 100};
    // A scale factor of zero or less is read as 1, so the divisions below stay finite.
    const double s = monitor->scale_factor > 0 ? monitor->scale_factor : 1;
    const PhysicalRect& f = monitor->frame;
    // The physical frame is turned into logical units, then stepped back by the window size and
    // margin. For example, a 3840×2160 frame at (0, 0) with scale 2 gives (1920 − 360 − 16, 1080 −
    // 76 − 16) = (1544, 988).
    return LogicalPosition{
        double(f.x) / s + double(f.width) / s - float_notify_width - float_notify_margin,
        double(f.y) / s + double(f.height) / s - float_notify_height - float_notify_margin,
    };
}

std::optional<Monitor> float_notify_monitor(Displays& displays) {
    if (auto cursor = displays.query_cursor_position()) {
        // Both a cursor position and a monitor at that point are needed; otherwise the main
        // monitor is used.
        if (auto under = displays.monitor_at_point(cursor.value()); under && under.value()) return under.value();
    }
    return displays.main_monitor();
}

void show_float_notify_window(const ApplicationHandle& app) {
    const auto make_spec = [&] {
        std::optional<Monitor> monitor;
        // Without a `Displays` state the monitor stays empty, which places the window at (100,
        // 100).
        if (auto displays = app.managed_state<Displays>()) monitor = float_notify_monitor(*displays);
        return float_notify_spec(float_notify_position(monitor));
    };
    present_window(app, float_notify_label, make_spec, PresentFocus::Leave);
}

}  // namespace velmo
