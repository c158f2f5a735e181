#pragma once
#include <memory>

#include "platform/app_handle.h"
#include "platform/policy/access_policy.h"

namespace velmo::gtk {

class GtkShell;

// Registers this system's platform services (pasteboard, displays, login items, folder picker,
// opener, store, HTTP client, credential store, updater) in the application's registry and their
// platform commands with the shell. Main thread, before the setup hook runs.
void register_platform_services(GtkShell& shell, const ApplicationHandle& app,
                                std::shared_ptr<const AccessPolicy> access_policy);

}  // namespace velmo::gtk
