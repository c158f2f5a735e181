#pragma once
// The background update check: once at start and every six hours. A newer release is stored in
// `PendingUpdate` and then announced with `update-available`.
#include <chrono>

#include "platform/app_handle.h"

namespace velmo {

inline constexpr std::chrono::seconds update_check_period{21600};

// One check; runs on the task runtime. Reports only through standard error and the event.
void check_for_update(const ApplicationHandle& app);

// The periodic thread's body: sleeps a period, then starts a check without waiting. Never returns.
[[noreturn]] void update_check_loop(const ApplicationHandle& app);

// Ends the process: `PendingUpdate` was never registered.
[[noreturn]] void pending_update_missing();

}  // namespace velmo
