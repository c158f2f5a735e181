/*
 * Looks up the application's pasteboard service and opens it on every call, passing back a failed
 * open's error.
 */
#include "platform/pasteboard.h"

#include "platform/app_handle.h"

namespace velmo {

Result<std::shared_ptr<Pasteboard>> open_pasteboard(const ApplicationHandle& app) {
    auto pasteboard = app.managed_state<Pasteboard>();
    if (!pasteboard) return make_error("no pasteboard service is registered");
    if (auto opened = pasteboard->open(); !opened) return opened.error();
    return pasteboard;
}

}  // namespace velmo
