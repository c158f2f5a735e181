#pragma once
#include <string>
#include <vector>

#include "platform/app_builder.h"

namespace velmo {

// Builds and runs the application; never returns.
[[noreturn]] void run(int argc, char** argv);

Result<void> setup_app(const ApplicationHandle& app);
void handle_run_event(const ApplicationHandle& app, RunEvent event);
void handle_second_launch(const ApplicationHandle& app, const std::vector<std::string>& args, const std::string& cwd);

}  // namespace velmo
