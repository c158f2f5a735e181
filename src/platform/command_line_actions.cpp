/*
 * Looks for a single argument naming a one-shot action and runs it, giving its exit status.
 * `--quit` sends a quit request to the running instance; the install argument reads standard
 * input, bounded by the package limit plus 64 KiB for a signature line, and installs it. Any other
 * argument, or any other count of arguments, gives nothing so normal start-up goes on.
 */
#include "platform/command_line_actions.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>

#include "app_config.h"
#include "platform/posix/single_instance.h"
#include "platform/updater/elevated_install.h"
#include "platform/updater/self_updater.h"

namespace velmo {

namespace {

constexpr std::string_view quit_argument = "--quit";
constexpr size_t max_signature_line = 64 * 1024;

// The message goes to standard error after the package name, and the status is always 1.
int fail(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", std::string(config::package_name).c_str(), message.c_str());
    return 1;
}

int quit_running_instance() {
    // Nothing running is nothing to end.
    if (SingleInstanceGuard::request_quit(config::identifier) == QuitOutcome::Failed)
        return fail("the running instance did not take the quit request");
    return 0;
}

// Standard input whole, or nothing when it is longer than `limit`.
std::optional<std::string> read_input(size_t limit) {
    std::string input;
    char buffer[1 << 16];
    for (;;) {
        ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // A read interrupted by a signal is tried again rather than counted as a failure.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) return input;
        // The check comes before the append, so the input never grows past the limit.
        if (input.size() + size_t(n) > limit) return std::nullopt;
        input.append(buffer, size_t(n));
    }
}

int install_update_from_input() {
    SelfUpdaterSettings settings = built_in_updater_settings();
    auto input = read_input(settings.max_package_size + max_signature_line);
    if (!input) return fail("the update on standard input cannot be read or is too large");
    if (auto installed = install_elevated_update(std::move(settings), *input); !installed)
        return fail(installed.error().text);
    return 0;
}

}  // namespace

std::optional<int> run_command_line_action(int argc, char** argv) {
    if (argc != 2) return std::nullopt;
    const std::string_view action = argv[1];
    if (action == quit_argument) return quit_running_instance();
    if (action == install_helper_argument) return install_update_from_input();
    return std::nullopt;
}

}  // namespace velmo
