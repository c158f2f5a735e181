#pragma once
// Taking a bridge message `{id, cmd, args}` apart into a call. The shell fills in who sent it.
#include <optional>
#include <string>

#include "platform/command_call.h"

namespace velmo {

// The call that `message` carries, replying through `sink`. A message that is not an object with a
// text `cmd` is answered "malformed bridge message" at once and gives no call. `args` is the
// arguments object, a raw byte payload (an array of numbers) or, absent or null, an empty object.
std::optional<CommandCall> parse_bridge_message(const std::string& message, ReplyChannel::Sink sink);

}  // namespace velmo
