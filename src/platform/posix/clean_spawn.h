#pragma once
// Starting another program with a clean slate: only standard input, output and error are passed
// on, no signal is blocked, and the signals this process ignores (SIGPIPE, SIGXFSZ) are back at
// their defaults, since ignored signals would survive the exec.
#include <sys/types.h>

#include "platform/result.h"

namespace velmo {

// `search_path`: look the program up in PATH. The error is the system's description.
Result<pid_t> spawn_clean(const char* program, char* const argv[], bool search_path);

}  // namespace velmo
