/*
 * Installs an update as the administrator. It stages the signature and the package in an anonymous
 * memory file and runs the installed program through pkexec, with that file as standard input and
 * a second memory file as both output streams. A missing pkexec and a refused authorisation both
 * become the folder-not-writable error; any other failure carries the last line the helper
 * printed. split_elevated_input undoes the staging on the helper's side.
 */
#include "platform/updater/elevated_install.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/clean_spawn.h"
#include "platform/updater/program_file.h"
#include "platform/utf8.h"

namespace velmo {

namespace {

// pkexec's statuses when the administrator's authorisation was dismissed or refused.
constexpr int pkexec_dismissed = 126;
constexpr int pkexec_not_authorised = 127;
constexpr size_t max_helper_output = 4096;

// The last line the install step wrote, for the error's text.
std::string last_line(int fd) {
    // Reads at most the last 4096 bytes: for 10000 bytes of output, it reads from offset 5904.
    std::string text(max_helper_output, '\0');
    off_t size = ::lseek(fd, 0, SEEK_END);
    off_t from = size > off_t(max_helper_output) ? size - off_t(max_helper_output) : 0;
    ssize_t n = ::pread(fd, text.data(), text.size(), from);
    text.resize(n > 0 ? size_t(n) : 0);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // Trailing breaks are stripped first, so a final newline does not leave an empty last line.
    if (size_t newline = text.rfind('\n'); newline != std::string::npos) text.erase(0, newline + 1);
    return text;
}

// A file in memory, closed at the end of the scope.
struct MemoryFile {
    explicit MemoryFile(const char* name) : fd(::memfd_create(name, MFD_CLOEXEC)) {}
    ~MemoryFile() {
        if (fd >= 0) ::close(fd);
    }
    int fd;
};

}  // namespace

bool folder_is_writable(const std::string& folder) {
    // AT_EACCESS checks with the process's effective IDs, the ones that apply when it creates
    // files.
    return ::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) == 0;
}

Result<void> install_through_pkexec(const std::string& program_path, std::string_view signature,
                                    std::string_view package) {
    // Built up front because three different outcomes return it.
    const Error not_writable = make_error(std::string(folder_not_writable_error) + folder_of(program_path));
    if (!program_path.starts_with("/")) return make_error("the installed program's path is not absolute");
    MemoryFile input("velmo-update"), output("velmo-update-output");
    // A failed memfd_create leaves fd at -1, which this check catches.
    if (input.fd < 0 || output.fd < 0) return make_error(std::string("cannot stage the update: ") + std::strerror(errno));
    // The layout is signature, newline, package, as split_elevated_input expects; the rewind lets
    // the child read from the start.
    if (!write_all(input.fd, signature) || !write_all(input.fd, "\n") || !write_all(input.fd, package) ||
        ::lseek(input.fd, 0, SEEK_SET) != 0)
        return make_error(std::string("cannot stage the update: ") + std::strerror(errno));

    // Standard output and standard error both go to the output file, so last_line sees whichever
    // the helper wrote last.
    ChildEnd end = run_child({"pkexec", program_path, std::string(install_helper_argument)}, {input.fd, output.fd, output.fd});
    // ENOENT means pkexec was not found on PATH, reported as the folder not being writable.
    if (end.spawn_error == ENOENT) return not_writable;
    if (end.spawn_error != 0) return make_error(std::string("cannot start pkexec: ") + std::strerror(end.spawn_error));
    if (end.exited && end.status == 0) return {};
    if (end.exited && (end.status == pkexec_dismissed || end.status == pkexec_not_authorised)) return not_writable;
    std::string reason = last_line(output.fd);
    // Output that is not valid UTF-8 is left out of the error text entirely.
    if (!is_valid_utf8(reason)) reason.clear();
    return make_error("the administrator's install failed" + (reason.empty() ? std::string() : ": " + reason));
}

Result<ElevatedInput> split_elevated_input(std::string_view input) {
    size_t newline = input.find('\n');
    // Base64 text holds no line break, so the first newline separates the two parts; any newlines
    // inside the package stay in its part.
    if (newline == std::string_view::npos) return make_error("the update's signature is missing");
    return ElevatedInput{input.substr(0, newline), input.substr(newline + 1)};
}

}  // namespace velmo
