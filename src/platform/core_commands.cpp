/*
 * Registers the platform commands a page can call, each a function that reads the call's args,
 * acts on the calling window, the event system or the display service, and replies through the
 * call's channel. window_op, window_query and display_query wrap the shared steps: finding the
 * calling window or the Displays state, turning a failure into an error reply and a value into
 * JSON. Each handler here replies exactly once on every path, with a value, with null for success,
 * or with an error that starts with the command's name.
 */
#include "platform/core_commands.h"

#include "platform/displays.h"

namespace velmo {

namespace {

// Missing args, args that are not an object, an absent key and a value that is not a string all
// fail, each naming the command.
Result<std::string> string_arg(const CommandCall& call, const char* key) {
    if (!call.args || !call.args->is_object()) return make_error(call.name + ": arguments must be an object");
    auto it = call.args->find(key);
    if (it == call.args->end() || !it->is_string())
        return make_error(call.name + ": missing or invalid `" + std::string(key) + "`");
    return it->get<std::string>();
}

// The payload is optional: anything missing becomes null, and any JSON value is passed on as it
// is.
Json payload_arg(const CommandCall& call) {
    if (!call.args || !call.args->is_object()) return nullptr;
    auto it = call.args->find("payload");
    return it == call.args->end() ? Json(nullptr) : *it;
}

// Success replies null, so the page still gets a value for commands that return nothing.
void reply_void(CommandCall& call, Result<void> result) {
    if (result)
        reply_to_call(call, Json(nullptr));
    else
        reply_to_call(call, result.error());
}

// Without a calling window the call is refused before op runs; op's result then becomes a null or
// error reply.
template <class Op>
PlatformCommandFn window_op(Op op) {
    return [op](CommandCall& call, const PlatformCallContext& context) {
        if (!context.window) return reply_to_call(call, make_error(call.name + ": no calling window"));
        reply_void(call, op(*context.window, call));
    };
}


// The window family's queries, read from one snapshot of the calling window.
template <class Read>
PlatformCommandFn window_query(Read read) {
    // A failed info() is the reply itself; read only ever sees a snapshot that was taken.
    return [read](CommandCall& call, const PlatformCallContext& context) {
        if (!context.window) return reply_to_call(call, make_error(call.name + ": no calling window"));
        auto info = context.window->info();
        if (!info) return reply_to_call(call, info.error());
        reply_to_call(call, Json(read(info.value())));
    };
}

Json point_json(WindowInfo::Point p) { return {{"x", p.x}, {"y", p.y}}; }
Json extent_json(WindowInfo::Extent e) { return {{"width", e.width}, {"height", e.height}}; }

// A missing monitor is JSON null; otherwise the frame's position and size, with name always null,
// the scale factor and the work area in the same shape, e.g. a frame at (0,0) of 1920×1080 gives
// position {x:0,y:0} and size {width:1920,height:1080}.
Json monitor_json(const std::optional<Monitor>& monitor) {
    if (!monitor) return nullptr;
    auto rect = [](const PhysicalRect& r) {
        return Json{{"position", {{"x", r.x}, {"y", r.y}}}, {"size", {{"width", r.width}, {"height", r.height}}}};
    };
    Json out = rect(monitor->frame);
    out["name"] = nullptr;
    out["scaleFactor"] = monitor->scale_factor;
    out["workArea"] = rect(monitor->work_area);
    return out;
}

// Display-wide queries go through the display service.
template <class Read>
PlatformCommandFn display_query(Read read) {
    // When the app holds no Displays state, every display query fails with the same error and read
    // is never called.
    return [read](CommandCall& call, const PlatformCallContext& context) {
        auto displays = context.app.managed_state<Displays>();
        if (!displays) return reply_to_call(call, make_error(call.name + ": display geometry is not available"));
        reply_to_call(call, read(*displays, call, context));
    };
}

// Keys of the wrong type fall back to their defaults instead of failing; only missing args, a bad
// label or an address with a scheme fail.
Result<WindowSpec> window_spec_arg(const CommandCall& call) {
    if (!call.args || !call.args->is_object()) return make_error(call.name + ": arguments must be an object");
    const Json& a = *call.args;
    auto text = [&](const char* key, const char* fallback) {
        auto it = a.find(key);
        return it != a.end() && it->is_string() ? it->get<std::string>() : std::string(fallback);
    };
    auto flag = [&](const char* key, bool fallback) {
        auto it = a.find(key);
        return it != a.end() && it->is_boolean() ? it->get<bool>() : fallback;
    };
    WindowSpec spec;
    spec.label = text("label", "");
    if (spec.label.empty() || spec.label.find_first_of(" \t\r\n") != std::string::npos)
        return make_error(call.name + ": `label` must be a non-empty label without spaces");
    // Only pages of the embedded front end: a relative address without a scheme.
    spec.page = text("url", "index.html");
    while (spec.page.starts_with('/')) spec.page.erase(0, 1);
    if (size_t colon = spec.page.find(':'); colon != std::string::npos && colon < spec.page.find_first_of("/?#"))
        return make_error(call.name + ": `url` must be a page of the application");
    spec.title = text("title", "");
    // A size or position is set only when both its numbers are present: a width without a height
    // leaves inner_size unset.
    auto number = [&](const char* key) -> std::optional<double> {
        auto it = a.find(key);
        return it != a.end() && it->is_number() ? std::optional<double>(it->get<double>()) : std::nullopt;
    };
    if (auto w = number("width"), h = number("height"); w && h) spec.inner_size = LogicalSize{*w, *h};
    if (auto w = number("minWidth"), h = number("minHeight"); w && h) spec.min_inner_size = LogicalSize{*w, *h};
    if (auto x = number("x"), y = number("y"); x && y) spec.position = LogicalPosition{*x, *y};
    // Left to their defaults, the flags give a visible, focused, decorated and resizable window.
    spec.centered = flag("center", false);
    spec.resizable = flag("resizable", true);
    spec.decorations = flag("decorations", true);
    spec.transparent = flag("transparent", false);
    spec.always_on_top = flag("alwaysOnTop", false);
    spec.visible = flag("visible", true);
    spec.focused = flag("focus", true);
    spec.skip_taskbar = flag("skipTaskbar", false);
    return spec;
}

}  // namespace

void register_window_queries(PlatformCommands& commands) {
    using Info = const WindowInfo&;
    commands.add("window|scale_factor", window_query([](Info i) { return Json(i.scale_factor); }));
    commands.add("window|inner_position", window_query([](Info i) { return point_json(i.inner_position); }));
    commands.add("window|outer_position", window_query([](Info i) { return point_json(i.outer_position); }));
    commands.add("window|inner_size", window_query([](Info i) { return extent_json(i.inner_size); }));
    commands.add("window|outer_size", window_query([](Info i) { return extent_json(i.outer_size); }));
    commands.add("window|title", window_query([](Info i) { return Json(i.title); }));
    // Any theme other than Dark is reported as "light".
    commands.add("window|theme", window_query([](Info i) { return Json(i.theme == WindowInfo::Theme::Dark ? "dark" : "light"); }));
    // Each of these fifteen commands reads one bool member through a pointer to member, so one
    // lambda shape serves them all.
    const std::pair<const char*, bool WindowInfo::*> flags[] = {
        {"window|is_fullscreen", &WindowInfo::fullscreen},
        {"window|is_minimized", &WindowInfo::minimized},
        {"window|is_maximized", &WindowInfo::maximized},
        {"window|is_focused", &WindowInfo::focused},
        {"window|is_decorated", &WindowInfo::decorated},
        {"window|is_resizable", &WindowInfo::resizable},
        {"window|is_maximizable", &WindowInfo::maximizable},
        {"window|is_minimizable", &WindowInfo::minimizable},
        {"window|is_closable", &WindowInfo::closable},
        {"window|is_enabled", &WindowInfo::enabled},
        {"window|is_always_on_top", &WindowInfo::always_on_top},
        {"window|is_always_on_bottom", &WindowInfo::always_on_bottom},
        {"window|is_skip_taskbar", &WindowInfo::skip_taskbar},
        {"window|is_visible_on_all_workspaces", &WindowInfo::on_all_workspaces},
        {"window|is_modal", &WindowInfo::modal},
    };
    // Plain names, not a structured binding: older compilers cannot capture one in a lambda.
    for (const auto& entry : flags) {
        bool WindowInfo::*flag = entry.second;
        commands.add(entry.first, window_query([flag](Info i) { return Json(i.*flag); }));
    }

    // The list keeps the order d.monitors() gives.
    commands.add("window|available_monitors", display_query([](Displays& d, CommandCall&, const PlatformCallContext&) {
        Json list = Json::array();
        for (const auto& monitor : d.monitors()) list.push_back(monitor_json(monitor));
        return Result<Json>(list);
    }));
    commands.add("window|primary_monitor", display_query([](Displays& d, CommandCall&, const PlatformCallContext&) {
        return Result<Json>(monitor_json(d.main_monitor()));
    }));
    commands.add("window|cursor_position", display_query([](Displays& d, CommandCall&, const PlatformCallContext&) -> Result<Json> {
        auto point = d.query_cursor_position();
        if (!point) return point.error();
        return Json{{"x", point.value().x}, {"y", point.value().y}};
    }));
    commands.add("window|monitor_from_point", display_query([](Displays& d, CommandCall& call, const PlatformCallContext&) -> Result<Json> {
        // x and y are read only from an object args; anything else counts as missing and fails the
        // number check.
        Json x = call.args && call.args->is_object() ? call.args->value("x", Json()) : Json();
        Json y = call.args && call.args->is_object() ? call.args->value("y", Json()) : Json();
        if (!x.is_number() || !y.is_number()) return make_error(call.name + ": `x` and `y` must be numbers");
        auto monitor = d.monitor_at_point({x.get<double>(), y.get<double>()});
        if (!monitor) return monitor.error();
        return monitor_json(monitor.value());
    }));
    commands.add("window|current_monitor", display_query([](Displays& d, CommandCall& call, const PlatformCallContext& context) -> Result<Json> {
        if (!context.window) return make_error(call.name + ": no calling window");
        auto info = context.window->info();
        if (!info) return info.error();
        // The monitor under the window's centre, else the main one.
        const auto& i = info.value();
        // The centre is the outer position plus half the outer size: a window at (100,50) sized
        // 800×600 has its centre at (500,350); main_monitor() may give none too, which becomes
        // null.
        PhysicalPoint centre{i.outer_position.x + i.outer_size.width / 2.0, i.outer_position.y + i.outer_size.height / 2.0};
        auto monitor = monitor_containing(d.monitors(), centre);
        return monitor_json(monitor ? monitor : d.main_monitor());
    }));
    // Creating a window needs no calling window; an error from the spec or from create_window is
    // the reply.
    commands.add("window|create", [](CommandCall& call, const PlatformCallContext& context) {
        auto spec = window_spec_arg(call);
        if (!spec) return reply_to_call(call, spec.error());
        auto created = context.app.create_window(spec.value());
        if (!created) return reply_to_call(call, created.error());
        reply_to_call(call, Json(nullptr));
    });
}


void register_core_platform_commands(PlatformCommands& commands) {
    // The listen and unlisten handlers differ only in the flag handed to set_listening.
    auto listening = [](bool on) {
        return [on](CommandCall& call, const PlatformCallContext& context) {
            auto event = string_arg(call, "event");
            if (!event) return reply_to_call(call, event.error());
            context.set_listening(event.value(), on);
            reply_to_call(call, Json(nullptr));
        };
    };
    commands.add("event|listen", listening(true));
    commands.add("event|unlisten", listening(false));
    commands.add("event|emit", [](CommandCall& call, const PlatformCallContext& context) {
        auto event = string_arg(call, "event");
        if (!event) return reply_to_call(call, event.error());
        context.app.emit_to_all(event.value(), payload_arg(call));
        reply_to_call(call, Json(nullptr));
    });
    // Both arguments are read before either is checked, and a bad event is reported before a bad
    // target.
    commands.add("event|emit_to", [](CommandCall& call, const PlatformCallContext& context) {
        auto event = string_arg(call, "event");
        auto target = string_arg(call, "target");
        if (!event) return reply_to_call(call, event.error());
        if (!target) return reply_to_call(call, target.error());
        context.app.shell().emit_to(target.value(), event.value(), payload_arg(call));
        reply_to_call(call, Json(nullptr));
    });

    commands.add("window|show", window_op([](Window& w, CommandCall&) { return w.show(); }));
    commands.add("window|hide", window_op([](Window& w, CommandCall&) { return w.hide(); }));
    commands.add("window|close", window_op([](Window& w, CommandCall&) { return w.close(); }));
    commands.add("window|minimize", window_op([](Window& w, CommandCall&) { return w.minimize(); }));
    commands.add("window|toggle_maximize", window_op([](Window& w, CommandCall&) { return w.toggle_maximize(); }));
    commands.add("window|start_dragging", window_op([](Window& w, CommandCall&) { return w.start_dragging(); }));
    commands.add("window|set_focus", window_op([](Window& w, CommandCall&) { return w.focus(); }));
    commands.add("window|set_position", window_op([](Window& w, CommandCall& call) -> Result<void> {
        Json x = call.args && call.args->is_object() ? call.args->value("x", Json()) : Json();
        Json y = call.args && call.args->is_object() ? call.args->value("y", Json()) : Json();
        if (!x.is_number() || !y.is_number()) return make_error(call.name + ": `x` and `y` must be numbers");
        return w.set_position({x.get<double>(), y.get<double>()});
    }));
    // Visibility is asked of the window directly, not read from the info snapshot the other
    // queries use.
    commands.add("window|is_visible", [](CommandCall& call, const PlatformCallContext& context) {
        if (!context.window) return reply_to_call(call, make_error(call.name + ": no calling window"));
        auto visible = context.window->is_visible();
        if (!visible) return reply_to_call(call, visible.error());
        reply_to_call(call, Json(visible.value()));
    });
    register_window_queries(commands);
}

}  // namespace velmo
