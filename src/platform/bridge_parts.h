#pragma once
// Long bridge messages arrive in parts, so that no single hand-over from the web view holds the
// main thread: the relay sends "\x01<transfer>:<more>:<length>\n<text>" for each part in turn
// (more is 1 before the last part, 0 on it; length is the whole message's, in UTF-16 units) and
// waits for each part's answer before the next.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmo {

// A bridge message's text as the web view handed it over: one piece, or the parts it came in,
// read in order, shared without copying.
struct BridgeText {
    struct Piece {
        std::shared_ptr<const char> owner;  // keeps `text` alive
        std::string_view text;
    };
    std::vector<Piece> pieces;

    size_t size() const;
    std::vector<std::string_view> views() const;
};

class BridgeParts {
public:
    struct Step {
        bool complete = false;  // `text` is the whole message
        BridgeText text;
        std::optional<std::string> error;  // the transfer was dropped
    };

    explicit BridgeParts(size_t max_message_bytes, size_t max_transfers = 4)
        : m_max_bytes(max_message_bytes), m_max_transfers(max_transfers) {}

    static bool is_part(std::string_view message) { return !message.empty() && message.front() == '\x01'; }

    // One part: kept (not complete), the whole message once its last part came, or an error.
    Step accept(BridgeText::Piece message);

private:
    struct Transfer {
        BridgeText text;
        size_t size = 0;
    };
    size_t m_max_bytes;
    size_t m_max_transfers;
    std::map<uint64_t, Transfer> m_transfers;
};

}  // namespace velmo
