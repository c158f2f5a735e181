/*
 * Brings a labelled window forward through the ApplicationHandle. An existing window is shown and,
 * unless focus is Leave, focused. Otherwise a new window is created from make_spec, which runs
 * only in that case.
 */
#include "platform/present_window.h"

#include <string>

#include "platform/log.h"

namespace velmo {

void present_window(const ApplicationHandle& app, std::string_view label, const std::function<WindowSpec()>& make_spec,
                    PresentFocus focus) {
    const std::string name(label);
    if (WindowRef window = app.find_window(label)) {
        // A failed show is logged, but focusing is still tried.
        if (auto shown = show_window(*window); !shown)
            log_line("[window] 显示 " + name + " 失败: " + error_text(shown.error()));
        if (focus == PresentFocus::Leave) return;
        if (auto focused = focus_window(*window); !focused)
            log_line("[window] 聚焦 " + name + " 失败: " + error_text(focused.error()));
        return;
    }
    if (auto created = app.create_window(make_spec()); !created)
        log_line("[window] 创建 " + name + " 窗口失败: " + error_text(created.error()));
}

}  // namespace velmo
