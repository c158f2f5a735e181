/*
 * Opens paths and URLs with xdg-open through run_child and shows files in the file manager. A
 * reveal first calls ShowItems on the session bus's FileManager1 service and falls back to opening
 * the containing folder. PosixOpener forwards the SystemOpener calls to these two functions.
 */
#include "platform/posix/open_command.h"

#include "platform/posix/clean_spawn.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace velmo {

namespace {

constexpr const char* open_program = "xdg-open";
constexpr int file_manager_timeout_ms = 10'000;

// True only when the file manager answered; a missing bus address, a failed connection or a failed
// call gives false so the caller can fall back.
bool show_items_over_dbus(const std::string& path) {
    // A fresh connection per call: the shared session-bus singleton would pin the first address.
    g_autoptr(GError) error = nullptr;
    g_autofree gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!address) return false;
    // Authenticating as a client and registering as a bus connection are both needed before a
    // named service can be called.
    g_autoptr(GDBusConnection) bus = g_dbus_connection_new_for_address_sync(
        address,
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!bus) return false;
    g_autoptr(GFile) file = g_file_new_for_path(path.c_str());
    // ShowItems takes URIs, so the path is sent as a file URI in a one-element list, with an empty
    // string as the second argument.
    g_autofree gchar* uri = g_file_get_uri(file);
    const gchar* uris[] = {uri, nullptr};
    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, file_manager_timeout_ms,
        nullptr, &error);
    // The connection is private, so it is closed here rather than left open.
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    return reply != nullptr;
}

// Examples: "/a/b/" drops its trailing slash and gives "/a"; "/a" gives "/"; "/" gives "/"; "name"
// gives ".".
std::string containing_folder(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

class PosixOpener final : public SystemOpener {
public:
    Result<bool> open(const std::string& target) override { return run_open_command(target); }
    Result<bool> reveal(const std::string& path) override { return reveal_in_file_manager(path); }
};

}  // namespace

Result<bool> run_open_command(const std::string& target) {
    // A NUL would cut the argument short once it is passed on as a C string.
    if (target.find('\0') != std::string::npos) return make_error(std::strerror(EINVAL));
    // A leading "-" would be read as an option; "./-x" names the same file, and no URL starts so.
    std::string argument = target.starts_with('-') ? "./" + target : target;
    ChildEnd end = run_child({open_program, argument});
    if (end.spawn_error != 0) return make_error(std::strerror(end.spawn_error));
    // A non-zero exit or a signal is a false value, not an error.
    return end.exited && end.status == 0;
}

Result<bool> reveal_in_file_manager(const std::string& path) {
    struct stat info;
    // lstat counts a dangling symbolic link as existing; a missing path is false, not an error.
    if (path.find('\0') != std::string::npos || ::lstat(path.c_str(), &info) != 0) return false;
    if (show_items_over_dbus(path)) return true;
    return run_open_command(containing_folder(path));
}

std::shared_ptr<SystemOpener> make_system_opener() { return std::make_shared<PosixOpener>(); }

}  // namespace velmo
