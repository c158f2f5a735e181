#include "platform/bridge_message.h"

namespace velmo {

std::optional<CommandCall> parse_bridge_message(const std::string& message, ReplyChannel::Sink sink) {
    Json parsed = Json::parse(message, nullptr, false);
    Json id = parsed.is_object() && parsed.contains("id") ? parsed["id"] : Json(nullptr);
    ReplyChannel reply(id, std::move(sink));
    if (!parsed.is_object() || !parsed.contains("cmd") || !parsed["cmd"].is_string()) {
        reply.reply(make_error("malformed bridge message"));
        return std::nullopt;
    }
    CommandCall call{parsed["cmd"].get<std::string>(), std::nullopt, {}, {}, reply};
    if (auto args = parsed.find("args"); args != parsed.end()) {
        if (args->is_object())
            call.args = std::move(*args);  // byte lists can be tens of megabytes
        else if (args->is_array())  // a raw byte payload
            for (const auto& byte : *args) call.raw_payload.push_back(byte.is_number_unsigned() ? byte.get<unsigned char>() : 0);
        else if (args->is_null())
            call.args = Json::object();
    } else {
        call.args = Json::object();
    }
    return call;
}

}  // namespace velmo
