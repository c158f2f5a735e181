#pragma once
#include "platform/app_handle.h"

namespace velmo {
struct AppContext;
}

namespace velmo::gtk {

class GtkShell;

// Registers this system's platform services (pasteboard, displays, login items, folder picker,
// opener, store, HTTP client, credential store, updater) in the application's registry and their
// platform commands with the shell. Main thread, before the setup hook runs.
void register_platform_services(GtkShell& shell, const ApplicationHandle& app, const AppContext& context);

}  // namespace velmo::gtk
