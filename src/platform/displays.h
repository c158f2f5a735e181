#pragma once
// Display geometry: the monitors, the one under a point, the main one, and the pointer position.
// Positions and sizes are physical pixels; a monitor's scale factor turns them into logical units.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/result.h"

namespace velmo {

struct PhysicalPoint {
    double x = 0;
    double y = 0;
};

struct PhysicalRect {
    int32_t x = 0;
    int32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    bool operator==(const PhysicalRect&) const = default;
};

struct LogicalRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

struct Monitor {
    PhysicalRect frame;      // the whole monitor
    double scale_factor = 1;  // physical pixels per logical unit
    PhysicalRect work_area;  // the frame less panels and docks

    bool contains(PhysicalPoint point) const;
    LogicalRect logical_frame() const;
    bool operator==(const Monitor&) const = default;
};

// The first monitor whose frame contains the point, or none.
std::optional<Monitor> monitor_containing(const std::vector<Monitor>& monitors, PhysicalPoint point);

// Every method is safe from any thread; the backend asks the toolkit on the main thread.
class Displays {
public:
    virtual ~Displays() = default;
    virtual std::vector<Monitor> monitors() = 0;
    // The pointer position in physical screen coordinates; fails when there is no pointer.
    virtual Result<PhysicalPoint> query_cursor_position() = 0;
    // The monitor containing the physical point; none when the point is on no monitor.
    virtual Result<std::optional<Monitor>> monitor_at_point(PhysicalPoint point) = 0;
    // The main display; none when there is no monitor at all.
    virtual std::optional<Monitor> main_monitor() = 0;
};

}  // namespace velmo
