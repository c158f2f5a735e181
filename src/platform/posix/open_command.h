#pragma once
// The system open command ("xdg-open") and reveal in the file manager. Safe from any thread; each
// call blocks until the command has ended.
#include <memory>
#include <string>

#include "platform/open_command.h"
#include "platform/result.h"

namespace velmo {

// Runs "xdg-open", found on the search path, with `target` (a path or a URL) as its one argument
// and waits for it. No shell is involved; standard input, output and error are inherited. Value:
// it ended normally with exit code 0. Error: it could not be started (the operating system's text).
Result<bool> run_open_command(const std::string& target);

// Shows `path` selected in the file manager through the desktop's org.freedesktop.FileManager1
// interface on the session bus; without one, opens the folder that holds it with
// `run_open_command`. A path that does not exist is not revealed (value false).
Result<bool> reveal_in_file_manager(const std::string& path);

std::shared_ptr<SystemOpener> make_system_opener();

}  // namespace velmo
