#pragma once
// The URL opener: "opener|open_url" {url} hands an http, https, mailto or tel address to the
// system's default handler; and the page script that hands clicked links there instead of
// letting them take the window off its page.
#include <functional>
#include <string>
#include <string_view>

#include "platform/net/http_client.h"
#include "platform/platform_commands.h"

namespace velmo {

// Runs the system's open command with one argument; value: it reported success.
using OpenFn = std::function<Result<bool>(const std::string& url)>;

// Addresses the opener hands on: the four schemes (any letter case), no spaces or control
// characters.
bool is_openable_url(std::string_view url);

void register_opener_commands(PlatformCommands& commands, OpenFn open, TaskSpawner spawn);

// Opens a clicked link's address (when it is openable), on a thread of its own; any thread.
using LinkOpener = std::function<void(const std::string& url)>;
LinkOpener make_link_opener(OpenFn open, TaskSpawner spawn);

// The link-click script: runs in every frame, in a script world of its own, and posts the
// addresses to open to the message handler "velmoLinks" of that world.
std::string_view link_click_page_script();

}  // namespace velmo
