/*
 * Opens, hides and signals the convert panel. `open_convert_panel` checks whether the panel window
 * exists before showing it, because that decides how `auto-parse-link` goes out: directly to an
 * existing panel, or from a spawned thread after a delay to a new one. Every emit first passes the
 * event name through `is_valid_event_name`.
 */
#include "lib/commands/panel_commands.h"

#include <cstdio>
#include <cstdlib>

#include "lib/convert_panel_window.h"
#include "platform/tasks.h"

namespace velmo {

bool is_valid_event_name(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
              c == ':' || c == '_'))
            return false;
    return true;
}

Result<void> emit_auto_parse_link(const ApplicationHandle& app) {
    if (!is_valid_event_name(auto_parse_link_event)) return make_error("invalid event name");
    app.emit_to_all(auto_parse_link_event, Json(nullptr));
    return {};
}

void emit_auto_parse_link_later(ApplicationHandle app) {
    sleep_for(auto_parse_link_delay);
    (void)emit_auto_parse_link(app);
}

Result<Json> open_convert_panel(const ApplicationHandle& app, std::optional<bool> auto_parse_link) {
    const bool parse = auto_parse_link.value_or(false);
    // Read before `show_convert_panel_window`, which creates a missing panel; read afterwards, the
    // panel would always be found.
    const bool existed = app.find_window(convert_panel_label) != nullptr;
    show_convert_panel_window(app);
    if (parse && existed) {
        (void)emit_auto_parse_link(app);
    } else if (parse) {
        // `app` is captured by value, so the thread keeps its own handle after this call returns.
        auto started = spawn_thread("auto-parse-link", default_thread_stack,
                                    [app] { emit_auto_parse_link_later(app); });
        // A thread that cannot start ends the whole process instead of returning an error to the
        // page.
        if (!started) {
            std::fprintf(stderr, "failed to spawn thread: %s\n", error_text(started.error()).c_str());
            std::abort();
        }
    }
    return Json(nullptr);
}

Result<Json> hide_convert_panel(const ApplicationHandle& app) {
    WindowRef panel = app.find_window(convert_panel_label);
    // A panel that was never created is not an error: the reply is null.
    if (!panel) return Json(nullptr);
    if (auto hidden = hide_window(*panel); !hidden) return hidden.error();
    return Json(nullptr);
}

}  // namespace velmo
