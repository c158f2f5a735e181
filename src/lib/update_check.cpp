/*
 * Asks the registered updater service for a newer release and, when there is one, stores its
 * version in PendingUpdate before broadcasting update-available to every window. Every outcome
 * short of an abort ends in a log line. update_check_loop starts a further check each period
 * without waiting for the previous one.
 */
#include "lib/update_check.h"

#include <cstdio>
#include <cstdlib>

#include "lib/pending_update.h"
#include "platform/log.h"
#include "platform/updater.h"

namespace velmo {

namespace {

Result<std::shared_ptr<Updater>> prepare_updater(const ApplicationHandle& app) {
    auto service = app.managed_state<UpdaterService>();
    // With no service registered the check logs and stops rather than aborting.
    if (!service) return make_error("no self-updater is registered");
    return service->prepare();
}

}  // namespace

void check_for_update(const ApplicationHandle& app) {
    auto updater = prepare_updater(app);
    if (!updater) return log_line("[updater] 获取 updater 失败: " + updater.error().text);
    auto release = updater.value()->check_for_release();
    if (!release) return log_line("[updater] 检查更新失败（端点未配置或网络错误）: " + release.error().text);
    // A successful check that finds no release means the running version is current.
    if (!release.value()) return log_line("[updater] 当前已是最新版本");

    const std::string version = release.value()->version;
    log_line("[updater] 发现新版本: v" + version + "，等待用户确认安装");
    auto pending = app.managed_state<PendingUpdate>();
    if (!pending) pending_update_missing();
    // Stored before the event, so a window that hears it reads the same version.
    pending->store(version);
    app.emit_to_all("update-available", Json(version));
}

void update_check_loop(const ApplicationHandle& app) {
    for (;;) {
        sleep_for(update_check_period);
        app.spawn_network_task([app] { check_for_update(app); });
    }
}

void pending_update_missing() {
    std::fprintf(stderr, "state not managed: PendingUpdate\n");
    std::fflush(stderr);
    std::abort();
}

}  // namespace velmo
