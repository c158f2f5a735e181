#pragma once
// Long bridge messages arrive in parts, so that no single hand-over from the web view holds the
// main thread: the relay sends "\x01<transfer>:<more>:<length>:<index>\n<text>" for each part in
// turn (more is 1 before the last part, 0 on it; length is the whole message's, in UTF-16 units;
// index counts the parts from 0), with at most two on their way unanswered. Each transfer is
// decoded as its parts come.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bridge_stream.h"
#include "platform/bridge_text.h"
#include "platform/json.h"

namespace velmo {

class BridgeParts {
public:
    struct Step {
        std::shared_ptr<StreamedDecode> decode;  // the last part came: the whole message's decode
        std::optional<std::string> error;        // the transfer was dropped
        Json id;                                 // with an error: the call's id, when its first part named it
    };

    explicit BridgeParts(ByteArgumentTest is_byte_argument, BridgeLimits limits = {}, size_t max_transfers = 4)
        : m_is_byte_argument(std::move(is_byte_argument)), m_limits(limits), m_max_transfers(max_transfers) {}

    static bool is_part(std::string_view message) { return !message.empty() && message.front() == '\x01'; }

    // One part: handed to its transfer's decode (nothing more to do, or the decode once the last
    // part came), or an error.
    Step accept(BridgeText::Piece part);

private:
    std::string too_large() const;
    struct Transfer {
        std::shared_ptr<StreamedDecode> decode;
        size_t size = 0;
        uint64_t next_index = 0;
        Json id;  // read from the first part
    };
    ByteArgumentTest m_is_byte_argument;
    BridgeLimits m_limits;
    size_t m_max_transfers;
    std::map<uint64_t, Transfer> m_transfers;
};

}  // namespace velmo
