#pragma once
#include "platform/app_handle.h"

namespace velmo::gtk {

// Puts the GDK display geometry into the registry as the `Displays` service.
void register_displays_service(const ApplicationHandle& app);

}  // namespace velmo::gtk
