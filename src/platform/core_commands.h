#pragma once
#include "platform/platform_commands.h"

namespace velmo {

// The event family (listen, unlisten, emit, emit to one window) and the window family of the
// calling window (show, hide, close, minimise, toggle maximise, start dragging, set position, …).
void register_core_platform_commands(PlatformCommands& commands);

// The window family's queries (position, size, monitors, scale factor, cursor, title, theme, state
// flags) and window creation; part of the core set above.
void register_window_queries(PlatformCommands& commands);

}  // namespace velmo
