#pragma once
// Running a helper program found on the search path and waiting for it. No shell is involved; the
// child gets only standard input, output and error (inherited, or taken from the descriptors
// given), an empty signal mask and SIGPIPE at its default (this process ignores it, and ignored
// signals survive exec).
#include <string>
#include <vector>

namespace velmo {

struct ChildStdio {
    int in = -1, out = -1, err = -1;  // -1: this process's own
};

struct ChildEnd {
    int spawn_error = 0;  // errno when it could not be started (ENOENT: not found on the search path)
    bool exited = false;  // it ended normally, with `status`
    int status = 0;
};

// `argv[0]` names the program. Blocks until the child has ended.
ChildEnd run_child(std::vector<std::string> argv, ChildStdio stdio = {});

}  // namespace velmo
