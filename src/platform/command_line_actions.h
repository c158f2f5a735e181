#pragma once
// One-shot uses of the program that start no window: `--quit` (the launcher's quit action) asks
// the running instance to end, and `--install-update` is the administrator's install step of an
// update, which pkexec runs (see updater/elevated_install.h).
#include <optional>

namespace velmo {

// The exit status when the arguments name such an action; nothing otherwise.
std::optional<int> run_command_line_action(int argc, char** argv);

}  // namespace velmo
