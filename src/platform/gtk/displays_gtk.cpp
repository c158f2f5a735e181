// Display geometry on GDK. GDK gives monitors and the pointer in logical units with an integer
// scale factor per monitor; they are handed out in physical pixels.
#include "platform/gtk/displays_gtk.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

#include "platform/displays.h"
#include "platform/gtk/main_thread.h"

namespace velmo::gtk {

namespace {

// Multiplies every logical coordinate by the integer scale. A negative width or height becomes 0
// before the unsigned cast, so it cannot wrap. For example, a width of 1280 at scale 2 becomes
// 2560.
PhysicalRect to_physical(const GdkRectangle& logical, int scale) {
    return PhysicalRect{logical.x * scale, logical.y * scale, static_cast<uint32_t>(std::max(0, logical.width * scale)),
                        static_cast<uint32_t>(std::max(0, logical.height * scale))};
}

Monitor describe(GdkMonitor* monitor) {
    // A reported scale below 1 is raised to 1, so a bad report cannot shrink or zero the frame.
    // The frame and the work area are both converted with this one scale.
    const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
    GdkRectangle frame, work;
    gdk_monitor_get_geometry(monitor, &frame);
    gdk_monitor_get_workarea(monitor, &work);
    return Monitor{to_physical(frame, scale), double(scale), to_physical(work, scale)};
}

// Main thread.
std::vector<Monitor> list_monitors() {
    std::vector<Monitor> monitors;
    GdkDisplay* display = gdk_display_get_default();
    // With no default display, the list is empty rather than failing.
    if (!display) return monitors;
    const int count = gdk_display_get_n_monitors(display);
    // An index for which GDK returns no monitor is skipped, so the list can be shorter than the
    // count.
    for (int i = 0; i < count; ++i)
        if (GdkMonitor* monitor = gdk_display_get_monitor(display, i)) monitors.push_back(describe(monitor));
    return monitors;
}

// Main thread.
Result<PhysicalPoint> pointer_position() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return make_error("no display");
    GdkSeat* seat = gdk_display_get_default_seat(display);
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return make_error("no pointer device");
    GdkScreen* screen = nullptr;
    double x = 0, y = 0;
    // The position comes back in logical units, along with the screen the pointer is on.
    gdk_device_get_position_double(pointer, &screen, &x, &y);
    if (!screen) return make_error("the pointer is on no screen of this display");
    // The logical point's own monitor gives the scale; off every monitor, the screen's.
    GdkMonitor* under = gdk_display_get_monitor_at_point(display, int(std::floor(x)), int(std::floor(y)));
    int scale = under ? gdk_monitor_get_scale_factor(under) : gdk_window_get_scale_factor(gdk_screen_get_root_window(screen));
    scale = std::max(1, scale);
    // For example, a pointer at logical (100.5, 40) on a scale 2 monitor is reported at (201, 80).
    return PhysicalPoint{x * scale, y * scale};
}

// Main thread.
std::optional<Monitor> primary_monitor() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return std::nullopt;
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    // Without a primary monitor set (plain X servers), the first one is the main display.
    if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return std::nullopt;
    return describe(monitor);
}

class GdkDisplays final : public Displays {
public:
    std::vector<Monitor> monitors() override {
        std::vector<Monitor> result;
        // The lambda writes the caller's local through the reference capture; this is valid
        // because the call waits until it has run.
        run_on_main_sync([&] { result = list_monitors(); });
        return result;
    }

    Result<PhysicalPoint> query_cursor_position() override {
        // Result has no empty state, so it starts as an error that the main-thread query
        // overwrites.
        Result<PhysicalPoint> result = make_error("the pointer was not queried");
        run_on_main_sync([&] { result = pointer_position(); });
        return result;
    }

    Result<std::optional<Monitor>> monitor_at_point(PhysicalPoint point) override {
        // Takes one fresh monitor list through monitors() and searches it here. The answer is
        // never an error, only an empty optional when no monitor contains the point.
        return monitor_containing(monitors(), point);
    }

    std::optional<Monitor> main_monitor() override {
        std::optional<Monitor> result;
        run_on_main_sync([&] { result = primary_monitor(); });
        return result;
    }
};

}  // namespace

void register_displays_service(const ApplicationHandle& app) {
    // One shared instance serves every caller that asks the registry for Displays.
    app.registry().put<Displays>(std::make_shared<GdkDisplays>());
}

}  // namespace velmo::gtk
