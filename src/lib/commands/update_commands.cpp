#include "lib/commands/update_commands.h"

namespace velmo {

Result<Json> get_pending_update(PendingUpdate& pending) {
    auto version = pending.lock_state();
    return version ? Json(*version) : Json(nullptr);
}

Result<Json> install_update(const ApplicationHandle& app) {
    auto pending = app.managed_state<PendingUpdate>();
    auto version = pending ? pending->lock_state() : std::nullopt;
    if (!version) return make_error("当前已是最新版本");
    return make_error("installing update v" + *version + " is not available in this build");
}

}  // namespace velmo
