// Bridge messages as a page could send them: the message parse, then every argument decoder the
// command table uses, on every key it reads. Nothing may crash or throw, every reply must be
// serialisable, and a message that gives no call has been answered once. Byte lists read straight
// from the text, in pieces or whole, decode as through the JSON parser.
#include <cstdint>
#include <string>
#include <string_view>

#include "bridge_message_entry.h"
#include "fuzz_check.h"
#include "lib/commands/arguments.h"

namespace {

using velmo::CommandCall;
using velmo::decode_call_argument;

constexpr std::string_view text_keys[] = {"fileName", "path", "downloadDir", "currentDir"};

void decode_every_argument(const CommandCall& call) {
    for (std::string_view key : text_keys) {
        (void)decode_call_argument<std::string>(call, key);
        (void)decode_call_argument<std::optional<std::string>>(call, key);
    }
    (void)decode_call_argument<bool>(call, "enabled");
    (void)decode_call_argument<std::optional<bool>>(call, "autoParseLink");
    (void)decode_call_argument<std::vector<std::string>>(call, "hosts");
    auto bytes = decode_call_argument<std::vector<unsigned char>>(call, "bytes");
    if (bytes && call.args && call.args->contains("bytes"))
        FUZZ_CHECK(bytes.value().size() == (*call.args)["bytes"].size());
    (void)decode_call_argument<velmo::AppSettings>(call, "settings");
    // The failure texts go back to the page as JSON.
    auto missing = decode_call_argument<std::string>(call, "noSuchKey");
    FUZZ_CHECK(!missing);
    (void)velmo::Json(missing.error().text).dump();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string message(reinterpret_cast<const char*>(data), size);
    FUZZ_CHECK(velmo::fuzz::decodes_alike_however_read(message));
    int replies = 0;
    auto call = velmo::fuzz::parse_bridge_call(message, [&](const velmo::Json& reply) {
        ++replies;
        (void)reply.dump();  // throws on text that is not UTF-8
    });
    if (!call) {
        FUZZ_CHECK(replies == 1);
        return 0;
    }
    FUZZ_CHECK(!call->args || call->raw_payload.empty());  // an arguments object or a raw payload
    decode_every_argument(*call);
    call->reply.reply(velmo::make_error("fuzz: " + call->name));
    call->reply.reply(velmo::Json(nullptr));  // ignored: one reply per call
    FUZZ_CHECK(replies == 1);
    return 0;
}
