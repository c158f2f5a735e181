/*
 * Describes the convert panel and keeps it alive across closes: the spec function goes to
 * present_window, which shows the panel or creates it from that spec, and a close request on this
 * panel is vetoed and turned into a hide.
 */
#include "lib/convert_panel_window.h"

#include "app_config.h"
#include "platform/present_window.h"

namespace velmo {

WindowSpec convert_panel_spec() {
    WindowSpec spec;
    spec.label = convert_panel_label;
    spec.page = "index.html#/convert-panel";
    spec.title = std::string(config::product_name);
    // The minimum equals the initial size, so the resizable panel can only grow beyond 900 by 680.
    spec.inner_size = LogicalSize{900, 680};
    spec.min_inner_size = LogicalSize{900, 680};
    spec.centered = true;
    spec.resizable = true;
    spec.transparent = true;
    spec.decorations = false;
    spec.always_on_top = false;
    spec.shadow = true;
    spec.visible = true;
    spec.focused = true;
    return spec;
}

void show_convert_panel_window(const ApplicationHandle& app) {
    present_window(app, convert_panel_label, convert_panel_spec);
}

void handle_window_event(Window& window, WindowEvent& event) {
    if (window.label() != convert_panel_label || event.kind() != WindowEventKind::CloseRequested) return;
    cancel_close(event);
    (void)hide_window(window);  // a failure leaves the vetoed window shown, without a line
}

}  // namespace velmo
