#include "lib/commands/settings_commands.h"

#include "app_config.h"

namespace velmo {

// The state mutexes cannot be poisoned here (no lock is held across anything that fails), so the
// lock failures that other runtimes report do not arise.
Result<Json> set_app_settings(AppSettingsState& state, AppSettings settings) {
    state.store(settings);
    return Json(nullptr);
}

Result<Json> set_ai_share_hosts(ShareHostsState& state, std::vector<std::string> hosts) {
    if (hosts.empty()) return Json(nullptr);
    if (hosts.size() > ShareHostSet::max_hosts)
        return make_error("too many share hosts: " + std::to_string(hosts.size()) + ", at most " +
                          std::to_string(ShareHostSet::max_hosts));
    state.store(ShareHostSet(lowercase_hosts(std::move(hosts))));
    return Json(nullptr);
}

std::vector<std::string> lowercase_hosts(std::vector<std::string> hosts) {
    for (auto& host : hosts)
        for (char& c : host)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return hosts;
}

Result<Json> is_autostart_enabled(LoginItems& login_items) {
    auto enabled = login_items.is_enabled();
    if (!enabled) return enabled.error();
    return Json(enabled.value());
}

Result<Json> set_autostart_enabled(LoginItems& login_items, bool enabled) {
    auto changed = enabled ? login_items.enable() : login_items.disable();
    if (!changed) return changed.error();
    return Json(nullptr);
}

Result<Json> get_app_version() { return Json(std::string(config::version)); }

}  // namespace velmo
