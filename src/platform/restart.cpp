/*
 * Asks the registered AppRestarter for a restart. Off the main thread, the caller then blocks in
 * pause() for good.
 */
#include "platform/restart.h"

#include <unistd.h>

namespace velmo {

void restart_app(const ApplicationHandle& app) {
    auto restarter = app.managed_state<AppRestarter>();
    if (!restarter) return;
    restarter->request_restart();
    if (app.shell().on_main_thread()) return;
    for (;;) ::pause();
}

}  // namespace velmo
