/*
 * Starts other programs through posix_spawn so that the child keeps only descriptors 0 to 2, has
 * no blocked signals and has SIGPIPE and SIGXFSZ at their defaults. SpawnSetup holds the file
 * actions and attributes, spawn fills them in and launches the program, spawn_clean turns its
 * error number into text, and run_child also builds the argument array and waits for the child to
 * end.
 */
#include "platform/posix/clean_spawn.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace velmo {

namespace {

// Owns what the spawn attributes hold.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    // Init here and destroy in the destructor, so every return path out of spawn releases both.
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
};

int spawn(pid_t& child, const char* program, char* const argv[], bool search_path, ChildStdio stdio) {
    SpawnSetup setup;
    const int targets[] = {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO};
    const int sources[] = {stdio.in, stdio.out, stdio.err};
    // A descriptor of -1 adds no action, so the child keeps this process's own stream there.
    for (int i = 0; i < 3; ++i)
        if (sources[i] >= 0) posix_spawn_file_actions_adddup2(&setup.actions, sources[i], targets[i]);
    // Runs after the dup2 actions, so a source descriptor above 2 has already been copied onto 0
    // to 2 before it is closed; every descriptor from 3 up is closed in the child.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    // The mask and the default list take effect only with these flags set.
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // Both calls return an error number (0 on success) rather than setting errno.
    return search_path ? posix_spawnp(&child, program, &setup.actions, &setup.attributes, argv, environ)
                       : posix_spawn(&child, program, &setup.actions, &setup.attributes, argv, environ);
}

}  // namespace

Result<pid_t> spawn_clean(const char* program, char* const argv[], bool search_path, ChildStdio stdio) {
    pid_t child = 0;
    if (int rc = spawn(child, program, argv, search_path, stdio); rc != 0) return make_error(std::strerror(rc));
    return child;
}

ChildEnd run_child(std::vector<std::string> argv, ChildStdio stdio) {
    std::vector<char*> pointers;
    // The pointers point into the strings of the by-value `argv`, which outlives the spawn; the
    // first one also serves as the program name looked up in PATH.
    for (auto& arg : argv) pointers.push_back(arg.data());
    pointers.push_back(nullptr);

    ChildEnd end;
    pid_t child = 0;
    if (int rc = spawn(child, pointers[0], pointers.data(), true, stdio); rc != 0) {
        end.spawn_error = rc;
        return end;
    }
    int status = 0;
    // An interrupted wait is retried; any other failure returns with `exited` still false.
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return end;
    end.exited = WIFEXITED(status);
    // A child killed by a signal reports exited false and status 0.
    end.status = end.exited ? WEXITSTATUS(status) : 0;
    return end;
}

}  // namespace velmo
