#include "lib/commands/update_commands.h"

#include "platform/log.h"
#include "platform/restart.h"
#include "platform/updater.h"

namespace velmo {

Result<Json> get_pending_update(PendingUpdate& pending) {
    auto version = pending.lock_state();
    return version ? Json(*version) : Json(nullptr);
}

Result<Json> install_update(const ApplicationHandle& app) {
    auto service = app.managed_state<UpdaterService>();
    if (!service) return make_error("no self-updater is registered");
    auto updater = service->prepare();
    if (!updater) return updater.error();
    // The newest release at the time of the click, which may be newer than the one announced.
    auto found = updater.value()->check_for_release();
    if (!found) return found.error();
    if (!found.value()) return make_error("当前已是最新版本");
    const AvailableRelease& release = *found.value();

    log_line("[updater] 用户确认安装新版本: v" + release.version);
    auto package = updater.value()->download(release);
    if (!package) return package.error();
    // Nothing is written before the whole package has passed the signature check.
    if (auto verified = updater.value()->verify(release, package.value()); !verified) return verified.error();
    if (auto installed = updater.value()->install(release, package.value()); !installed) return installed.error();
    log_line("[updater] 新版本 v" + release.version + " 已安装，准备重启");
    restart_app(app);
    return Json(nullptr);
}

}  // namespace velmo
