#pragma once
// Where the bridge fuzz target enters the program's own message parse. Kept apart so that it can
// follow the parse function when that changes; nothing else in the target depends on it.
#include <optional>
#include <string>

#include "platform/command_call.h"

namespace velmo::fuzz {

std::optional<CommandCall> parse_bridge_call(const std::string& message, ReplyChannel::Sink sink);

// Whether the message decodes alike with byte lists read straight from the text, whole and cut
// into pieces of every length up to a few characters, and with every element through the parser.
bool decodes_alike_however_read(const std::string& message);

}  // namespace velmo::fuzz
