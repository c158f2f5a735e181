#pragma once
#include "platform/app_handle.h"
#include "platform/command_call.h"

namespace velmo {

// The program's 15 commands, matched by exact name. Returns false, without replying, for any
// other name; otherwise the call has been replied to, or will be from another thread
// (`install_update` on the task runtime, `open_path` and `reveal_path` in call order on a thread
// of their own). Main thread, or the shell's worker for `command_runs_off_main` names.
bool dispatch_command(const ApplicationHandle& app, CommandCall& call);

// `save_downloaded_file` writes megabytes: the shell runs it on its worker thread, still in the
// order of the window's calls.
bool command_runs_off_main(std::string_view name);
// `save_downloaded_file`'s `bytes`, which the bridge decodes straight into a byte buffer.
bool is_byte_argument(std::string_view name, std::string_view key);

// The handler handed to the shell.
inline bool command_handler(const ApplicationHandle& app, CommandCall& call) { return dispatch_command(app, call); }

}  // namespace velmo
