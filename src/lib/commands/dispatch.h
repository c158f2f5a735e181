#pragma once
#include "platform/app_handle.h"
#include "platform/command_call.h"

namespace velmo {

// The program's 15 commands, matched by exact name. Returns false, without replying, for any
// other name; otherwise the call has been replied to, or will be from another thread
// (`install_update` on the task runtime, `open_path` and `reveal_path` in call order on a thread
// of their own). Main thread.
bool dispatch_command(const ApplicationHandle& app, CommandCall& call);

// The handler handed to the shell.
inline bool command_handler(const ApplicationHandle& app, CommandCall& call) { return dispatch_command(app, call); }

}  // namespace velmo
