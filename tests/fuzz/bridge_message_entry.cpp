#include "bridge_message_entry.h"

#include "lib/commands/dispatch.h"
#include "platform/bridge_message.h"

namespace velmo::fuzz {

// As the shell does with a page's message: the streaming decode with the program's byte arguments,
// a failure answered at once, a call built from what was decoded.
std::optional<CommandCall> parse_bridge_call(const std::string& message, ReplyChannel::Sink sink) {
    auto decoded = decode_bridge_message(message, is_byte_argument);
    if (auto* failure = std::get_if<BridgeDecodeFailure>(&decoded)) {
        ReplyChannel(std::move(failure->id), std::move(sink)).reply(make_error(std::move(failure->text)));
        return std::nullopt;
    }
    auto& call = std::get<BridgeMessage>(decoded);
    return CommandCall{std::move(call.cmd), std::move(call.args), std::move(call.raw_payload), {},
                       ReplyChannel(std::move(call.id), std::move(sink)), std::move(call.byte_args)};
}

}  // namespace velmo::fuzz
