/*
 * Wires the program into the desktop shell. run puts the four managed states and the hooks into
 * the builder, builds the program's context on a joined 8 MiB thread, then hands the shell that
 * context's assets, icon and access policy. The shell then calls setup_app before its event loop.
 * setup_app registers login items, starts the clipboard watcher, shows the convert panel and
 * starts update checking. A second launch only brings the panel back.
 */
#include "lib/startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app_config.h"
#include "clipboard/states.h"
#include "clipboard/watcher.h"
#include "lib/app_context.h"
#include "lib/commands/dispatch.h"
#include "lib/convert_panel_window.h"
#include "lib/pending_update.h"
#include "lib/update_check.h"
#include "platform/login_items.h"
#include "platform/tasks.h"

namespace velmo {

namespace {

constexpr size_t context_thread_stack = 8 * 1024 * 1024;

// Writes and flushes the message before aborting, so the text is not lost; used for start-up
// failures that leave nothing to run.
[[noreturn]] void die(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    std::abort();
}

}  // namespace

void run(int argc, char** argv) {
    auto builder = default_app_builder(argc, argv);
    TypeRegistry& registry = builder->registry();
    registry.put(std::make_shared<ClipboardState>());
    registry.put(std::make_shared<AppSettingsState>());
    registry.put(std::make_shared<ShareHostsState>());
    registry.put(std::make_shared<PendingUpdate>());

    builder->set_hooks(AppHooks{
        .command_handler = command_handler,
        .runs_off_main = command_runs_off_main,
        .byte_argument = is_byte_argument,
        .setup = setup_app,
        .window_event = handle_window_event,
        .run_event = handle_run_event,
        .second_launch =
            [](const ApplicationHandle& app, LaunchRequest request) {
                handle_second_launch(app, request.args, request.cwd);
            },
    });

    std::optional<AppContext> context;
    // The thread is joined before this returns, so context is set by the time the shell setup
    // below reads it; only a failure to create the thread is checked.
    auto started = run_on_thread_and_join(context_thread_stack, [&] { context = context_thread_main(); });
    if (!started) die("unable to create thread with 8MiB stack: " + started.error().text);
    builder->run(ShellSetup{context->assets, context->icon, context->access_policy});
    __builtin_unreachable();
}

Result<void> setup_app(const ApplicationHandle& app) {
    // The login-item service first: failing to register it fails the setup. The panel opens at
    // every start, also at login.
    if (auto registered = register_login_items(app, {std::string(config::product_name), {}}); !registered)
        return registered.error();
    auto clipboard = app.managed_state<ClipboardState>();
    auto settings = app.managed_state<AppSettingsState>();
    auto hosts = app.managed_state<ShareHostsState>();
    // Each of these was put in the registry by run, so a missing one can only mean setup ran
    // against another registry, and the process stops.
    if (!clipboard) die("state not managed: ClipboardState");
    if (!settings) die("state not managed: AppSettingsState");
    if (!hosts) die("state not managed: ShareHostsState");

    // The watcher gets copies of the handle and the three shared states, captured by value so they
    // outlive this call.
    ClipboardWatcherContext watcher{app, settings, hosts, clipboard};
    if (auto started = spawn_thread("clipboard", default_thread_stack, [watcher] { watch_clipboard(watcher); });
        !started)
        die("failed to spawn the clipboard watcher thread: " + error_text(started.error()));

    show_convert_panel_window(app);

    // One check right away on the network lane; the loop thread then waits a full period before
    // each later check.
    app.spawn_network_task([app] { check_for_update(app); });
    if (auto started = spawn_thread("update-check", default_thread_stack, [app] { update_check_loop(app); });
        !started)
        die("failed to spawn the update check thread: " + error_text(started.error()));
    return {};
}

void handle_run_event(const ApplicationHandle&, RunEvent) {
    // This system has no dock: re-activation arrives as a second launch. Exit is never vetoed.
}

void handle_second_launch(const ApplicationHandle& app, const std::vector<std::string>&, const std::string&) {
    show_convert_panel_window(app);
}

}  // namespace velmo
