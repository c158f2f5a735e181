#pragma once
// Starting another program with a clean slate: no shell, only standard input, output and error are
// passed on (inherited, or taken from the descriptors given), no signal is blocked, and the signals
// this process ignores (SIGPIPE, SIGXFSZ) are back at their defaults, since ignored signals would
// survive the exec.
#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/result.h"

namespace velmo {

struct ChildStdio {
    int in = -1, out = -1, err = -1;  // -1: this process's own
};

// `search_path`: look the program up in PATH. The error is the system's description.
Result<pid_t> spawn_clean(const char* program, char* const argv[], bool search_path, ChildStdio stdio = {});

struct ChildEnd {
    int spawn_error = 0;  // errno when it could not be started (ENOENT: not found on the search path)
    bool exited = false;  // it ended normally, with `status`
    int status = 0;
};

// Runs a helper program found on the search path (`argv[0]` names it) and blocks until it has ended.
ChildEnd run_child(std::vector<std::string> argv, ChildStdio stdio = {});

}  // namespace velmo
