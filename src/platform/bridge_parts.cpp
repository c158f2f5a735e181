#include "platform/bridge_parts.h"

#include <charconv>

namespace velmo {

namespace {

bool parse_number(std::string_view text, uint64_t& number) {
    return !text.empty() && std::from_chars(text.data(), text.data() + text.size(), number).ptr == text.data() + text.size();
}

}  // namespace

size_t BridgeText::size() const {
    size_t size = 0;
    for (const Piece& piece : pieces) size += piece.text.size();
    return size;
}

std::vector<std::string_view> BridgeText::views() const {
    std::vector<std::string_view> views;
    views.reserve(pieces.size());
    for (const Piece& piece : pieces) views.push_back(piece.text);
    return views;
}

BridgeParts::Step BridgeParts::accept(BridgeText::Piece part) {
    const std::string_view message = part.text;
    // "\x01<transfer>:<more>:<length>\n<text>", the length being the whole message's in UTF-16 units.
    const size_t newline = message.find('\n');
    if (newline == std::string_view::npos) return {false, {}, "malformed bridge message part"};
    const std::string_view header = message.substr(1, newline - 1);
    const size_t first = header.find(':'), second = header.find(':', first + 1);
    uint64_t transfer = 0, length = 0;
    if (second == std::string_view::npos || !parse_number(header.substr(0, first), transfer) ||
        !parse_number(header.substr(second + 1), length))
        return {false, {}, "malformed bridge message part"};
    const std::string_view more = header.substr(first + 1, second - first - 1);
    if (more != "0" && more != "1") return {false, {}, "malformed bridge message part"};
    const std::string_view text = message.substr(newline + 1);

    auto it = m_transfers.find(transfer);
    if (it == m_transfers.end()) {
        if (m_transfers.size() >= m_max_transfers) return {false, {}, "too many bridge messages in parts at once"};
        it = m_transfers.emplace(transfer, Transfer{}).first;
    }
    if (it->second.size + text.size() > m_max_bytes) {
        m_transfers.erase(it);
        return {false, {}, "bridge message larger than " + std::to_string(m_max_bytes) + " bytes"};
    }
    it->second.size += text.size();
    it->second.text.pieces.push_back({std::move(part.owner), text});  // kept as it came, not copied
    if (more == "1") return {};
    Step whole{true, std::move(it->second.text), std::nullopt};
    m_transfers.erase(it);
    return whole;
}

}  // namespace velmo
