#pragma once
// The three managed states that the clipboard watcher shares with the commands.
#include <optional>
#include <string>
#include <vector>

#include "clipboard/share_host_set.h"
#include "platform/json.h"
#include "platform/managed_state.h"

namespace velmo {

struct AppSettings {
    bool clipboard_listening = true;
    bool float_notify = true;
    bool operator==(const AppSettings&) const = default;
};

enum class ClipboardKind { Link, Markdown };

struct ClipboardEntry {
    std::string content;
    ClipboardKind kind = ClipboardKind::Link;
    bool operator==(const ClipboardEntry&) const = default;
};

// {"content": …, "kind": "link" | "markdown"}
Json to_json(const ClipboardEntry& entry);
// The payload of `clipboard-detected` and the reply of `get_latest_clipboard`: the same object.
inline Json serialize_clipboard_entry(const ClipboardEntry& entry) { return to_json(entry); }

// The built-in share hosts, lower case, in the order of the front end's built-in platform list.
const std::vector<std::string>& default_share_hosts();

struct AppSettingsState : ManagedState<AppSettings> {
    AppSettingsState() : ManagedState(AppSettings{}) {}
};

struct ShareHostsState : ManagedState<ShareHostSet> {
    ShareHostsState() : ManagedState(ShareHostSet(default_share_hosts())) {}
};

// The latest detected entry; never cleared once set.
struct ClipboardState : ManagedState<std::optional<ClipboardEntry>> {
    ClipboardState() : ManagedState(std::nullopt) {}
};

}  // namespace velmo
