#pragma once
// Restarting the program after an update: the event loop ends, the single-instance socket is
// released, and the program at its installed path starts again with the same arguments.
#include "platform/app_handle.h"

namespace velmo {

class AppRestarter {
public:
    virtual ~AppRestarter() = default;
    // Asks the event loop to end with a restart. Safe from any thread.
    virtual void request_restart() = 0;
};

// Hands the restart to the event loop. Called from a thread other than the main thread it never
// returns: the thread waits until the process is gone. Without a registered restarter it does
// nothing.
void restart_app(const ApplicationHandle& app);

}  // namespace velmo
