#include "platform/bridge_parts.h"

#include <algorithm>
#include <charconv>

namespace velmo {

namespace {

bool parse_number(std::string_view text, uint64_t& number) {
    return !text.empty() && std::from_chars(text.data(), text.data() + text.size(), number).ptr == text.data() + text.size();
}

}  // namespace

std::string BridgeParts::too_large() const {
    return "bridge message larger than " + std::to_string(m_limits.max_message_bytes) + " bytes";
}

BridgeParts::Step BridgeParts::accept(BridgeText::Piece part) {
    const std::string_view message = part.text;
    // "\x01<transfer>:<more>:<length>:<index>\n<text>"
    const size_t newline = message.find('\n');
    if (newline == std::string_view::npos) return {{}, "malformed bridge message part"};
    std::string_view fields[4];
    std::string_view header = message.substr(1, newline - 1);
    for (size_t i = 0; i < 4; ++i) {
        const size_t colon = i < 3 ? header.find(':') : header.size();
        if (colon == std::string_view::npos) return {{}, "malformed bridge message part"};
        fields[i] = header.substr(0, colon);
        header.remove_prefix(std::min(colon + 1, header.size()));
    }
    uint64_t transfer = 0, length = 0, index = 0;
    const std::string_view more = fields[1];
    if (!parse_number(fields[0], transfer) || (more != "0" && more != "1") || !parse_number(fields[2], length) ||
        !parse_number(fields[3], index))
        return {{}, "malformed bridge message part"};
    const std::string_view text = message.substr(newline + 1);

    auto it = m_transfers.find(transfer);
    if (it == m_transfers.end()) {
        // A later part of a transfer already dropped (the relay has two parts on their way) starts none.
        if (index != 0) return {{}, "malformed bridge message part"};
        Json id = leading_call_id(text);
        if (m_transfers.size() >= m_max_transfers) return {{}, "too many bridge messages in parts at once", std::move(id)};
        // A message that says it is longer than the limit is refused at once (a length in UTF-16
        // units is never more than the size of its UTF-8 text).
        if (length > m_limits.max_message_bytes) return {{}, too_large(), std::move(id)};
        // ASCII text: the length is its size.
        it = m_transfers
                 .emplace(transfer, Transfer{std::make_shared<StreamedDecode>(m_is_byte_argument, length, m_limits), 0, 0,
                                             std::move(id)})
                 .first;
    }
    auto drop = [&](std::string error) {
        Step step{{}, std::move(error), std::move(it->second.id)};
        m_transfers.erase(it);
        return step;
    };
    if (index != it->second.next_index++) return drop("malformed bridge message part");
    if (it->second.size + text.size() > m_limits.max_message_bytes) return drop(too_large());
    it->second.size += text.size();
    // The header is read before the part is handed over: the decode may let go of it at once.
    const bool last = more == "0";
    it->second.decode->add({std::move(part.owner), text});  // read where it came, not copied
    if (!last) return {};
    auto decode = std::move(it->second.decode);
    m_transfers.erase(it);
    decode->end();
    return {std::move(decode), std::nullopt, nullptr};
}

}  // namespace velmo
