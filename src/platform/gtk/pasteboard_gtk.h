#pragma once
#include "platform/app_handle.h"

namespace velmo::gtk {

// Puts the CLIPBOARD-selection pasteboard into the registry as the `Pasteboard` service.
void register_pasteboard_service(const ApplicationHandle& app);

}  // namespace velmo::gtk
