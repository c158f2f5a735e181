#include "lib/convert_panel_window.h"

#include "app_config.h"
#include "platform/log.h"

namespace velmo {

WindowSpec convert_panel_spec() {
    WindowSpec spec;
    spec.label = convert_panel_label;
    spec.page = "index.html#/convert-panel";
    spec.title = std::string(config::product_name);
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
    if (WindowRef panel = app.find_window(convert_panel_label)) {
        if (auto shown = show_window(*panel); !shown)
            log_line("[window] 显示 convert-panel 失败: " + error_text(shown.error()));
        if (auto focused = focus_window(*panel); !focused)
            log_line("[window] 聚焦 convert-panel 失败: " + error_text(focused.error()));
        return;
    }
    if (auto created = app.create_window(convert_panel_spec()); !created)
        log_line("[window] 创建 convert-panel 窗口失败: " + error_text(created.error()));
}

void handle_window_event(Window& window, WindowEvent& event) {
    if (window.label() != convert_panel_label || event.kind() != WindowEventKind::CloseRequested) return;
    cancel_close(event);
    (void)hide_window(window);  // a failure leaves the vetoed window shown, without a line
}

}  // namespace velmo
