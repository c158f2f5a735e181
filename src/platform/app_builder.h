#pragma once
// How start-up hands the program's hooks, states and services to the desktop shell. The GTK
// backend provides the builder; src/lib never sees the toolkit.
#include <functional>
#include <memory>

#include "platform/app_handle.h"
#include "platform/assets.h"
#include "platform/command_call.h"
#include "platform/policy/access_policy.h"
#include "platform/posix/single_instance.h"
#include "platform/window.h"
#include "platform/window_icon.h"

namespace velmo {

// What the shell takes from the program's context: its front end, its icon, its access policy.
struct ShellSetup {
    const AssetTable* assets = nullptr;
    WindowIcon icon;
    std::shared_ptr<const AccessPolicy> access_policy;
};

enum class RunEvent { Ready, ExitRequested, Exit };

struct AppHooks {
    CommandHandler command_handler;
    // Commands the shell runs on its worker thread (a window's calls still run in their order),
    // and the arguments that the bridge decodes as byte lists.
    std::function<bool(std::string_view name)> runs_off_main;
    ByteArgumentTest byte_argument;
    std::function<Result<void>(const ApplicationHandle&)> setup;
    std::function<void(Window&, WindowEvent&)> window_event;
    std::function<void(const ApplicationHandle&, RunEvent)> run_event;
    std::function<void(const ApplicationHandle&, LaunchRequest)> second_launch;
};

class AppBuilder {
public:
    virtual ~AppBuilder() = default;

    // Managed state and services, keyed by type; each type once.
    virtual TypeRegistry& registry() = 0;
    virtual void set_hooks(AppHooks hooks) = 0;

    // Builds the application (starting the single-instance guard first, which ends a second launch
    // here with status 0), runs `setup`, then the event loop. Never returns.
    [[noreturn]] virtual void run(ShellSetup setup) = 0;
};

// The shell's default builder for this system, with the process's command line.
std::unique_ptr<AppBuilder> default_app_builder(int argc, char** argv);

}  // namespace velmo
