#include "bridge_message_entry.h"

#include "platform/bridge_message.h"

namespace velmo::fuzz {

std::optional<CommandCall> parse_bridge_call(const std::string& message, ReplyChannel::Sink sink) {
    return parse_bridge_message(message, std::move(sink));
}

}  // namespace velmo::fuzz
