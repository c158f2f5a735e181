#pragma once
#include "platform/command_call.h"

namespace velmo {

// The program's own commands, matched by exact name. Returns false for any other name.
bool dispatch_command(CommandCall& call);
inline bool command_handler(CommandCall& call) { return dispatch_command(call); }

}  // namespace velmo
