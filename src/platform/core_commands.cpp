#include "platform/core_commands.h"

namespace velmo {

namespace {

Result<std::string> string_arg(const CommandCall& call, const char* key) {
    if (!call.args || !call.args->is_object()) return make_error(call.name + ": arguments must be an object");
    auto it = call.args->find(key);
    if (it == call.args->end() || !it->is_string())
        return make_error(call.name + ": missing or invalid `" + std::string(key) + "`");
    return it->get<std::string>();
}

Json payload_arg(const CommandCall& call) {
    if (!call.args || !call.args->is_object()) return nullptr;
    auto it = call.args->find("payload");
    return it == call.args->end() ? Json(nullptr) : *it;
}

void reply_void(CommandCall& call, Result<void> result) {
    if (result)
        reply_to_call(call, Json(nullptr));
    else
        reply_to_call(call, result.error());
}

template <class Op>
PlatformCommandFn window_op(Op op) {
    return [op](CommandCall& call, const PlatformCallContext& context) {
        if (!context.window) return reply_to_call(call, make_error(call.name + ": no calling window"));
        reply_void(call, op(*context.window, call));
    };
}

}  // namespace

void register_core_platform_commands(PlatformCommands& commands) {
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
    commands.add("window|is_visible", [](CommandCall& call, const PlatformCallContext& context) {
        if (!context.window) return reply_to_call(call, make_error(call.name + ": no calling window"));
        auto visible = context.window->is_visible();
        if (!visible) return reply_to_call(call, visible.error());
        reply_to_call(call, Json(visible.value()));
    });
}

}  // namespace velmo
