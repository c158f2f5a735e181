#pragma once
// Long bridge messages arrive in parts, so that no single hand-over from the web view holds the
// main thread: the relay sends "\x01<transfer>:<more>:<length>\n<text>" for each part in turn
// (more is 1 before the last part, 0 on it; length is the whole message's, in UTF-16 units) and
// waits for each part's answer before the next.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace velmo {

class BridgeParts {
public:
    struct Step {
        bool complete = false;  // `text` is the whole message
        std::string text;
        std::optional<std::string> error;  // the transfer was dropped
    };

    explicit BridgeParts(size_t max_message_bytes, size_t max_transfers = 4)
        : m_max_bytes(max_message_bytes), m_max_transfers(max_transfers) {}

    static bool is_part(std::string_view message) { return !message.empty() && message.front() == '\x01'; }

    // One part: stored (not complete), the whole message once its last part came, or an error.
    Step accept(std::string_view message);

private:
    size_t m_max_bytes;
    size_t m_max_transfers;
    std::map<uint64_t, std::string> m_transfers;
};

}  // namespace velmo
