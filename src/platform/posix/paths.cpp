/*
 * Works out per-user directories: home from HOME, then the password database, then "/"; data,
 * cache and configuration folders from their XDG variables or fixed folders under home, with the
 * identifier added for data and cache.
 */
#include "platform/posix/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace velmo {

namespace {
std::string xdg(const char* variable, const char* fallback_under_home) {
    const char* value = std::getenv(variable);
    // The XDG rules ignore relative paths.
    if (value && value[0] == '/') return value;
    // With HOME=/home/u and XDG_CACHE_HOME unset or "cache", this gives "/home/u/.cache".
    return home_dir() + "/" + fallback_under_home;
}
}  // namespace

std::string home_dir() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/";
}

std::string data_dir(std::string_view identifier) {
    return xdg("XDG_DATA_HOME", ".local/share") + "/" + std::string(identifier);
}

std::string cache_dir(std::string_view identifier) {
    return xdg("XDG_CACHE_HOME", ".cache") + "/" + std::string(identifier);
}

std::string config_home() { return xdg("XDG_CONFIG_HOME", ".config"); }

}  // namespace velmo
