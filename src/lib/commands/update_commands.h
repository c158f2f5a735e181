#pragma once
// The update commands: the version found by the update check, and installing the newest release.
#include "lib/pending_update.h"
#include "platform/app_handle.h"
#include "platform/json.h"
#include "platform/result.h"

namespace velmo {

// The pending version text, or null.
Result<Json> get_pending_update(PendingUpdate& pending);

// Runs on a worker of the task runtime: asks the endpoint again, downloads the newest release,
// checks its signature, installs it and restarts; so on success it never returns. Does not read
// or change `PendingUpdate`.
Result<Json> install_update(const ApplicationHandle& app);

}  // namespace velmo
