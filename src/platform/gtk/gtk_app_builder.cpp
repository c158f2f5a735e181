// The default application builder on GTK: single-instance guard first, then the toolkit, the
// shell, the setup hook and the event loop on the main thread.
#include <glib-unix.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "app_config.h"
#include "platform/automation.h"
#include "platform/core_commands.h"
#include "platform/gtk/gtk_shell.h"
#include "platform/gtk/main_thread.h"
#include "platform/gtk/register_services.h"

namespace velmo {

namespace {

class GtkAppBuilder final : public AppBuilder {
public:
    GtkAppBuilder(int argc, char** argv) : m_argc(argc), m_argv(argv) {
        for (int i = 0; i < argc; ++i) m_args.emplace_back(argv[i]);
    }

    TypeRegistry& registry() override { return *m_registry; }
    void set_hooks(AppHooks hooks) override { m_hooks = std::move(hooks); }

    [[noreturn]] void run(ShellSetup setup) override {
        // The guard acts before anything else starts: a second launch hands over and ends here.
        std::unique_ptr<SingleInstanceGuard> guard;
        LaunchRequest self{m_args, current_dir()};
        if (SingleInstanceGuard::acquire(config::identifier, self, guard) == GuardOutcome::HandedOver) std::exit(0);

        if (!gtk_init_check(&m_argc, &m_argv)) fatal("building the application failed: cannot open the display");
        gtk::remember_main_thread();

        const bool automation = automation_requested(m_args, this_build());

        auto tasks = std::make_shared<TaskPool>(4);
        auto shell = std::make_shared<gtk::GtkShell>(m_hooks, *setup.assets, automation);
        ApplicationHandle app(shell, m_registry, tasks);
        // The pixels stay in `setup`, which lives as long as this call: for the program's life.
        GdkPixbuf* icon = gdk_pixbuf_new_from_data(setup.icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                   WindowIcon::size, WindowIcon::size, WindowIcon::size * 4, nullptr,
                                                   nullptr);
        shell->start(app, icon);
        register_core_platform_commands(shell->platform_commands());
        gtk::register_platform_services(*shell, app, setup.access_policy);

        if (guard) {
            // The listener has a thread of its own; the panel is presented later on the main loop,
            // so a busy main thread never delays the acknowledgement a later launch waits for.
            auto* listener = guard.release();  // lives for the program's life
            auto serve = [listener, app, shell, hooks = &m_hooks] {
                listener->serve([&](LaunchRequest request) {
                    if (!hooks->second_launch) return;
                    shell->run_on_main([app, hooks, request = std::move(request)]() mutable {
                        hooks->second_launch(app, std::move(request));
                    });
                });
            };
            if (!spawn_thread("instance", default_thread_stack, serve)) tasks->spawn(serve);
        }

        g_unix_signal_add(SIGINT, quit_on_signal, nullptr);
        g_unix_signal_add(SIGTERM, quit_on_signal, nullptr);

        m_app = std::make_unique<ApplicationHandle>(app);
        g_idle_add(on_ready, this);
        gtk_main();
        if (m_hooks.run_event) m_hooks.run_event(app, RunEvent::Exit);
        std::fflush(nullptr);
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
};

}  // namespace

std::unique_ptr<AppBuilder> default_app_builder(int argc, char** argv) {
    return std::make_unique<GtkAppBuilder>(argc, argv);
}

}  // namespace velmo
