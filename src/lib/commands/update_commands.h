#pragma once
// The update commands: the version found by the update check, and installing it.
#include "lib/pending_update.h"
#include "platform/app_handle.h"
#include "platform/json.h"
#include "platform/result.h"

namespace velmo {

// The pending version text, or null.
Result<Json> get_pending_update(PendingUpdate& pending);

// Runs on a worker of the task runtime. This build carries no self-updater yet: with nothing
// pending it answers "当前已是最新版本", otherwise that installing is unavailable.
Result<Json> install_update(const ApplicationHandle& app);

}  // namespace velmo
