/*
 * Manages a login item as an XDG autostart desktop entry. XdgAutostart builds the entry path from
 * config_home() and m_name. enable() renders the text through autostart_entry_text and replaces
 * the file in one rename; is_enabled() reads it back and asks entry_switched_off; disable()
 * deletes it. register_login_items builds one XdgAutostart from the running program's path (read
 * from /proc/self/exe) followed by the option arguments, and stores it in the application's
 * registry unless a LoginItems is already managed. Failures come back as Result errors whose text
 * names the path and the system's error message.
 */
#include "platform/posix/xdg_autostart.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "platform/posix/paths.h"

namespace velmo {

namespace {

// Joins a context phrase with the system message for the error code, so os_error("cannot read x",
// ENOENT) gives "cannot read x: " followed by the strerror text for ENOENT.
std::string os_error(const std::string& what, int error) { return what + ": " + std::strerror(error); }

// The escapes of a desktop-entry string value.
std::string escape_string_value(std::string_view value) {
    std::string out;
    // Only backslash, newline, tab and carriage return are escaped; every other byte, including
    // non-ASCII ones, is copied unchanged, so a\b becomes a\\b.
    for (char c : value) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    return out;
}

// The entry counts as disabled when the desktop (or the user) switched it off in place.
bool entry_switched_off(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    bool in_main_group = false;
    // Tracks whether the current group header is exactly [Desktop Entry]; keys in any other group,
    // and lines without '=', are ignored.
    while (std::getline(lines, line)) {
        // Drops a trailing carriage return so CRLF files still match the header and the values.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.starts_with('[')) {
            in_main_group = line == "[Desktop Entry]";
            continue;
        }
        if (!in_main_group) continue;
        auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        // Trailing spaces on the key and leading spaces on the value are trimmed, so "Hidden =
        // true" counts; trailing spaces on the value are kept, so "Hidden=true " does not.
        std::string key = line.substr(0, equals), value = line.substr(equals + 1);
        while (!key.empty() && key.back() == ' ') key.pop_back();
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        // The first match returns at once; later lines are not read.
        if ((key == "Hidden" && value == "true") || (key == "X-GNOME-Autostart-enabled" && value == "false"))
            return true;
    }
    // Empty text, or an entry with neither key, counts as switched on.
    return false;
}

Result<std::string> program_path() {
    std::string buffer(4096, '\0');
    // readlink does not terminate its output, so the returned length sizes the string. A result
    // that fills the whole 4096-byte buffer may have been cut short, so it is refused.
    ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return make_error(os_error("cannot determine the program's path", errno));
    if (size_t(length) >= buffer.size()) return make_error("cannot determine the program's path: path too long");
    buffer.resize(size_t(length));
    return buffer;
}

}  // namespace

std::string desktop_exec_argument(std::string_view argument) {
    std::string quoted = "\"";
    for (char c : argument) {
        // For example a%b$c becomes "a%%b\$c" here. The string-value pass at the end then doubles
        // that backslash in the file.
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    // Runs last so the backslashes added for Exec quoting are escaped too. A newline or tab inside
    // an argument is written as \n or \t, never as a raw line break that would end the line.
    return escape_string_value(quoted);
}

std::string autostart_entry_text(std::string_view name, const std::vector<std::string>& command) {
    std::string exec;
    // Arguments are joined by single spaces and each is quoted even without special characters, so
    // an empty argument still appears as "".
    for (const auto& argument : command) {
        if (!exec.empty()) exec += ' ';
        exec += desktop_exec_argument(argument);
    }
    // The entry is always written with the enabled key set to true, which entry_switched_off later
    // checks.
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Version=1.0\n"
           "Name=" + escape_string_value(name) + "\n"
           "Exec=" + exec + "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

XdgAutostart::XdgAutostart(std::string name, std::vector<std::string> command)
    : m_name(std::move(name)), m_command(std::move(command)) {}

std::string XdgAutostart::entry_path() const { return config_home() + "/autostart/" + m_name + ".desktop"; }

Result<bool> XdgAutostart::is_enabled() {
    const std::string path = entry_path();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A missing file, or a missing folder on the way (ENOTDIR), reads as "not enabled" rather
        // than as an error.
        if (errno == ENOENT || errno == ENOTDIR) return false;
        return make_error(os_error("cannot read " + path, errno));
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        // Reads the whole file in 4096-byte pieces and retries reads interrupted by a signal.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // errno is saved before close() can change it.
            int failure = errno;
            ::close(fd);
            return make_error(os_error("cannot read " + path, failure));
        }
        if (n == 0) break;
        text.append(buffer, size_t(n));
    }
    ::close(fd);
    // Any present entry counts as enabled unless it is switched off in place, so an empty file
    // still reads as enabled.
    return !entry_switched_off(text);
}

Result<void> XdgAutostart::enable() {
    const std::string path = entry_path();
    // The folder is the path up to its last '/'. create_directories also succeeds when the folder
    // already exists.
    const std::string folder = path.substr(0, path.rfind('/'));
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return make_error("cannot create " + folder + ": " + error.message());

    // Written beside the entry and renamed over it, so the desktop never reads half an entry.
    std::string temporary = path + ".XXXXXX";
    // mkstemp replaces the X's in place with a unique suffix and opens the file exclusively, so
    // `temporary` then holds the real name used by rename and unlink.
    int fd = ::mkstemp(temporary.data());
    if (fd < 0) return make_error(os_error("cannot write " + path, errno));
    const std::string text = autostart_entry_text(m_name, m_command);
    size_t written = 0;
    int failure = 0;
    // Loops over partial writes. Only the first failure is kept; each later step records its error
    // only when none came before.
    while (written < text.size()) {
        ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            failure = errno;
            break;
        }
        written += size_t(n);
    }
    // mkstemp creates the file readable by its owner only; fchmod makes the entry 0644.
    if (::fchmod(fd, 0644) != 0 && !failure) failure = errno;
    if (::close(fd) != 0 && !failure) failure = errno;
    // Renames only after the text was written and the descriptor closed without error; an existing
    // entry is replaced in one step.
    if (!failure && ::rename(temporary.c_str(), path.c_str()) != 0) failure = errno;
    // On any failure the temporary file is removed, and the previous entry, if any, is left
    // untouched.
    if (failure) {
        ::unlink(temporary.c_str());
        return make_error(os_error("cannot write " + path, failure));
    }
    return {};
}

Result<void> XdgAutostart::disable() {
    // Removing an entry that does not exist, or whose folder is missing, succeeds, so disable()
    // can be called repeatedly.
    const std::string path = entry_path();
    if (::unlink(path.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR)
        return make_error(os_error("cannot remove " + path, errno));
    return {};
}

Result<void> register_login_items(const ApplicationHandle& app, LoginItemOptions options) {
    // An application that already has LoginItems keeps them, and the call succeeds without reading
    // the program path.
    if (app.managed_state<LoginItems>()) return {};
    auto program = program_path();
    if (!program) return program.error();
    // For example /opt/app/bin/app with args {"--hidden"} gives Exec="/opt/app/bin/app"
    // "--hidden".
    std::vector<std::string> command{program.value()};
    command.insert(command.end(), options.args.begin(), options.args.end());
    app.registry().put<LoginItems>(std::make_shared<XdgAutostart>(std::move(options.app_name), std::move(command)));
    return {};
}

}  // namespace velmo
