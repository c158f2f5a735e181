// The default application builder on GTK: single-instance guard first, then the toolkit, the
// shell, the setup hook and the event loop on the main thread.
#include <glib-unix.h>
#include <unistd.h>

#include <atomic>

#include <cstdio>
#include <cstring>

#include "app_config.h"
#include "platform/automation.h"
#include "platform/core_commands.h"
#include "platform/gtk/gtk_shell.h"
#include "platform/gtk/main_thread.h"
#include "platform/gtk/register_services.h"
#include "platform/posix/clean_spawn.h"
#include "platform/restart.h"
#include "platform/updater/program_file.h"

namespace velmo {

namespace {

// Ends the event loop; the builder then starts the program again once the loop has returned.
class LoopRestarter final : public AppRestarter {
public:
    explicit LoopRestarter(std::shared_ptr<Shell> shell) : m_shell(std::move(shell)) {}
    void request_restart() override {
        requested = true;
        m_shell->quit();
    }
    std::atomic<bool> requested{false};

private:
    std::shared_ptr<Shell> m_shell;
};

class GtkAppBuilder final : public AppBuilder {
public:
    GtkAppBuilder(int argc, char** argv) : m_argc(argc), m_argv(argv) {
        for (int i = 0; i < argc; ++i) m_args.emplace_back(argv[i]);
    }

    TypeRegistry& registry() override { return *m_registry; }
    void set_hooks(AppHooks hooks) override { m_hooks = std::move(hooks); }

    [[noreturn]] void run(ShellSetup setup) override {
        // Where the program is installed, read before an update replaces the file.
        auto program_path = running_program_path();
        // The guard acts before anything else starts: a second launch hands over and ends here.
        std::unique_ptr<SingleInstanceGuard> guard;
        LaunchRequest self{m_args, current_dir()};
        const GuardOutcome outcome = SingleInstanceGuard::acquire(config::identifier, self, guard);
        if (outcome == GuardOutcome::HandedOver) std::exit(0);
        // The one running instance: an install it finds half written beside it was cut short.
        if (outcome == GuardOutcome::Primary && program_path) remove_stale_updates(program_path.value());

        if (!gtk_init_check(&m_argc, &m_argv)) fatal("building the application failed: cannot open the display");
        // The windows' class (WM_CLASS) is the product's name, which the launcher entry names as
        // StartupWMClass, so the desktop groups them under its icon.
        gdk_set_program_class(config::product_name.data());
        gtk::remember_main_thread();

        const bool automation = automation_requested(m_args, this_build());

        auto tasks = std::make_shared<TaskPool>(4);
        // The update checks and downloads: they start with the program, beside the panel's first drawing.
        auto network_tasks = std::make_shared<TaskPool>(2, "network-worker", TaskPriority::Background);
        auto shell = std::make_shared<gtk::GtkShell>(m_hooks, *setup.assets, automation);
        ApplicationHandle app(shell, m_registry, tasks, network_tasks);
        // The pixels stay in `setup`, which lives as long as this call: for the program's life.
        GdkPixbuf* icon = gdk_pixbuf_new_from_data(setup.icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                   WindowIcon::size, WindowIcon::size, WindowIcon::size * 4, nullptr,
                                                   nullptr);
        auto restarter = std::make_shared<LoopRestarter>(shell);
        m_registry->put<AppRestarter>(restarter);
        shell->start(app, icon);
        register_core_platform_commands(shell->platform_commands());
        gtk::register_platform_services(*shell, app, setup.access_policy);

        if (guard) {
            // The listener has a thread of its own; the panel is presented later on the main loop,
            // so a busy main thread never delays the acknowledgement a later launch waits for.
            auto* listener = guard.release();  // lives for the program's life
            m_listener = listener;
            auto serve = [listener, app, shell, hooks = &m_hooks] {
                listener->serve(
                    [&](LaunchRequest request) {
                        if (!hooks->second_launch) return;
                        shell->run_on_main([app, hooks, request = std::move(request)]() mutable {
                            hooks->second_launch(app, std::move(request));
                        });
                    },
                    // The launcher's quit action: the same end as Ctrl+Q.
                    [&] { shell->quit(); });
            };
            if (!spawn_thread("instance", default_thread_stack, serve)) tasks->spawn(serve);
        }

        g_unix_signal_add(SIGINT, quit_on_signal, nullptr);
        g_unix_signal_add(SIGTERM, quit_on_signal, nullptr);

        m_app = std::make_unique<ApplicationHandle>(app);
        g_idle_add(on_ready, this);
        gtk_main();
        shell->end();
        if (m_hooks.run_event) m_hooks.run_event(app, RunEvent::Exit);
        std::fflush(nullptr);
        if (restarter->requested && program_path) restart(program_path.value());
        // Detached threads end with the process; nothing is torn down.
        _exit(0);
    }

private:
    static gboolean quit_on_signal(gpointer) {
        gtk_main_quit();
        return G_SOURCE_CONTINUE;
    }

    static gboolean on_ready(gpointer self) {
        auto* builder = static_cast<GtkAppBuilder*>(self);
        if (builder->m_hooks.setup) {
            auto result = builder->m_hooks.setup(*builder->m_app);
            if (!result) fatal("Failed to setup app: " + result.error().text);
        }
        if (builder->m_hooks.run_event) builder->m_hooks.run_event(*builder->m_app, RunEvent::Ready);
        return G_SOURCE_REMOVE;
    }

    // The new instance must find the socket free, or it would hand its launch to this one.
    void restart(const std::string& program_path) {
        if (m_listener) m_listener->release();
        std::vector<char*> argv;
        for (auto& arg : m_args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        // The new program inherits nothing of this one but the standard streams: no connection,
        // no open file, no blocked signal.
        if (auto started = spawn_clean(program_path.c_str(), argv.data(), false); !started) {
            std::fprintf(stderr, "cannot restart %s: %s\n", program_path.c_str(), started.error().text.c_str());
            std::fflush(stderr);
        }
    }

    [[noreturn]] static void fatal(const std::string& message) {
        std::fprintf(stderr, "%s\n", message.c_str());
        std::fflush(stderr);
        _exit(1);
    }

    static std::string current_dir() {
        char buffer[4096];
        return ::getcwd(buffer, sizeof buffer) ? buffer : "";
    }

    int m_argc;
    char** m_argv;
    std::vector<std::string> m_args;
    std::shared_ptr<TypeRegistry> m_registry = std::make_shared<TypeRegistry>();
    AppHooks m_hooks;
    std::unique_ptr<ApplicationHandle> m_app;
    SingleInstanceGuard* m_listener = nullptr;
};

}  // namespace

std::unique_ptr<AppBuilder> default_app_builder(int argc, char** argv) {
    return std::make_unique<GtkAppBuilder>(argc, argv);
}

}  // namespace velmo
