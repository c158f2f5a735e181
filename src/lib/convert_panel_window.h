#pragma once
#include "platform/app_handle.h"
#include "platform/window.h"

namespace velmo {

inline constexpr const char* convert_panel_label = "convert-panel";

WindowSpec convert_panel_spec();

// Shows and focuses the panel, or creates it; failures end in a "[window]" line.
void show_convert_panel_window(const ApplicationHandle& app);

// A close request on the panel hides it instead; every other event keeps the shell's default.
void handle_window_event(Window& window, WindowEvent& event);

}  // namespace velmo
