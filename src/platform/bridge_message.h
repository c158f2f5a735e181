#pragma once
// Decoding one bridge message `{id, cmd, args}` in a single streaming pass. Nesting depth, message
// size and the number of JSON values kept are bounded while parsing, before anything is copied,
// dumped or built into a tree; byte lists named by the caller go straight into byte buffers.
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/json.h"

namespace velmo {

struct BridgeLimits {
    size_t max_message_bytes = size_t(400) << 20;  // about 100 MiB of bytes as a JSON array of numbers
    size_t max_depth = 64;                         // open arrays and objects, the message itself included
    size_t max_tree_values = size_t(1) << 20;      // JSON values kept as a tree (byte lists excluded)
};

// An array decoded as bytes while it was parsed, never held as JSON values.
struct ByteList {
    std::vector<unsigned char> bytes;
    // The first element that is not an integer 0-255 and its index; such a list is invalid. A
    // nested array or object stands here as an empty one of its kind.
    std::optional<std::pair<size_t, Json>> first_invalid;
};

using ByteLists = std::map<std::string, ByteList, std::less<>>;

// Which arguments of which command are byte lists: (command name, argument key) → true.
using ByteArgumentTest = std::function<bool(std::string_view command, std::string_view key)>;

struct BridgeMessage {
    Json id;  // null when absent or not decodable
    std::string cmd;
    // The arguments object; absent when the call carried a raw payload (an array, or a text or
    // number in place of the object). A missing or null `args` is an empty object.
    std::optional<Json> args;
    std::vector<unsigned char> raw_payload;  // `args` given as an array of bytes
    ByteLists byte_args;                     // arguments decoded as byte lists (not in `args`)
    // {argument key: upload token} for byte arguments sent beside the message (bridge_uploads.h);
    // null when absent.
    Json uploads;
};

struct BridgeDecodeFailure {
    Json id;  // the call's id when it was decoded before the failure, else null
    std::string text;
};

// Duplicate keys: the last one wins, as in the page's JSON.parse. Only a byte list whose `cmd` came
// before `args` (as the page writes it) is decoded as bytes; otherwise it is an ordinary value.
std::variant<BridgeMessage, BridgeDecodeFailure> decode_bridge_message(std::string_view text,
                                                                       const ByteArgumentTest& is_byte_argument,
                                                                       const BridgeLimits& limits = {});

// How the elements of a byte list are read: plain numbers straight from the text into the bytes,
// the rest through the JSON parser; or all of them through the parser (the same result, slower;
// the reference the direct reading is checked against).
enum class ByteListReading { Direct, ThroughParser };

// The same for a message that arrived in pieces, read in order as one text.
std::variant<BridgeMessage, BridgeDecodeFailure> decode_bridge_message(
    std::span<const std::string_view> pieces, const ByteArgumentTest& is_byte_argument, const BridgeLimits& limits = {},
    ByteListReading byte_lists = ByteListReading::Direct);

// The same for pieces that may still be arriving, read as they come. Their total size is bounded
// by the caller; `size_hint` is about what it will be.
class PieceSource;
std::variant<BridgeMessage, BridgeDecodeFailure> decode_bridge_message(PieceSource& pieces, size_t size_hint,
                                                                       const ByteArgumentTest& is_byte_argument,
                                                                       const BridgeLimits& limits = {},
                                                                       ByteListReading byte_lists = ByteListReading::Direct);

// The id of a call whose text starts `{"id":<digits>` followed by "," or "}", as the page writes
// its calls; null otherwise. Names a call that is refused before it is decoded.
Json leading_call_id(std::string_view text);

// JSON text that leaves the native side: never throws, invalid UTF-8 becomes U+FFFD.
std::string dump_for_bridge(const Json& value);

}  // namespace velmo
