#pragma once
// The settings, share-host, start-at-login and version commands.
#include <string>
#include <vector>

#include "clipboard/states.h"
#include "platform/json.h"
#include "platform/login_items.h"
#include "platform/result.h"

namespace velmo {

// Overwrites both clipboard switches.
Result<Json> set_app_settings(AppSettingsState& state, AppSettings settings);
// An empty list changes nothing; a list of more than ShareHostSet::max_hosts is refused and changes
// nothing; otherwise the list, ASCII-lower-cased, replaces the stored one.
Result<Json> set_ai_share_hosts(ShareHostsState& state, std::vector<std::string> hosts);
// Every ASCII capital becomes small; nothing else changes (no trimming, no dropping).
std::vector<std::string> lowercase_hosts(std::vector<std::string> hosts);

Result<Json> is_autostart_enabled(LoginItems& login_items);
Result<Json> set_autostart_enabled(LoginItems& login_items, bool enabled);

Result<Json> get_app_version();

}  // namespace velmo
