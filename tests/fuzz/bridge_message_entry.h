#pragma once
// Where the bridge fuzz target enters the program's own message parse. Kept apart so that it can
// follow the parse function when that changes; nothing else in the target depends on it.
#include <optional>
#include <string>

#include "platform/command_call.h"

namespace velmo::fuzz {

std::optional<CommandCall> parse_bridge_call(const std::string& message, ReplyChannel::Sink sink);

}  // namespace velmo::fuzz
