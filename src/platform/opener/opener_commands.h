#pragma once
// The URL opener: "opener|open_url" {url} hands an http, https, mailto or tel address to the
// system's default handler; and the page script that sends clicks on "_blank" links there.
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

// The page script, for Shell::add_page_script.
std::string_view opener_page_script();

}  // namespace velmo
