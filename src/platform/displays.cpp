/*
 * Tests points against a monitor's physical frame, converts a frame to logical units by dividing
 * by the scale factor, and picks the first monitor of a list under a point.
 */
#include "platform/displays.h"

namespace velmo {

// The left and top edges count as inside and the right and bottom edges as outside, so two
// monitors that touch never both contain a point on their shared edge.
bool Monitor::contains(PhysicalPoint point) const {
    const double left = frame.x;
    const double top = frame.y;
    return point.x >= left && point.x < left + frame.width && point.y >= top && point.y < top + frame.height;
}

LogicalRect Monitor::logical_frame() const {
    // A zero or negative scale factor is treated as 1, so the division never yields infinities.
    const double s = scale_factor > 0 ? scale_factor : 1;
    return LogicalRect{frame.x / s, frame.y / s, frame.width / s, frame.height / s};
}

std::optional<Monitor> monitor_containing(const std::vector<Monitor>& monitors, PhysicalPoint point) {
    for (const Monitor& monitor : monitors)
        if (monitor.contains(point)) return monitor;
    return std::nullopt;
}

}  // namespace velmo
