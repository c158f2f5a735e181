/*
 * Runs a command-line action if one applies and returns its status; otherwise starts the
 * application.
 */
#include "lib/startup.h"
#include "platform/command_line_actions.h"
#include "platform/posix/process_entry.h"

int main(int argc, char** argv) {
    velmo::prepare_process();
    if (auto status = velmo::run_command_line_action(argc, argv)) return *status;
    velmo::run(argc, argv);
}
