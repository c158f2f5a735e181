/*
 * Runs a page's bridge message through the program's own decoder for the fuzz targets.
 * parse_bridge_call turns a message into a call as the shell does, and answers a decode failure at
 * once through a ReplyChannel over the given sink. decodes_alike_however_read takes the decode
 * with every byte-list element read through the parser as its reference. It then checks that
 * decoding the whole text, and the same text served in small pieces by ReleasingPieces, gives a
 * result that same finds equal.
 */
#include "bridge_message_entry.h"

#include <deque>
#include <memory>

#include "lib/commands/dispatch.h"
#include "platform/bridge_message.h"
#include "platform/message_text.h"

namespace velmo::fuzz {

// As the shell does with a page's message: the streaming decode with the program's byte arguments,
// a failure answered at once, a call built from what was decoded.
std::optional<CommandCall> parse_bridge_call(const std::string& message, ReplyChannel::Sink sink) {
    auto decoded = decode_bridge_message(message, is_byte_argument);
    if (auto* failure = std::get_if<BridgeDecodeFailure>(&decoded)) {
        // The failure keeps the id it was decoded with, so the page gets exactly one error reply,
        // and the caller gets no call.
        ReplyChannel(std::move(failure->id), std::move(sink)).reply(make_error(std::move(failure->text)));
        return std::nullopt;
    }
    auto& call = std::get<BridgeMessage>(decoded);
    return CommandCall{std::move(call.cmd), std::move(call.args), std::move(call.raw_payload), {},
                       ReplyChannel(std::move(call.id), std::move(sink)), std::move(call.byte_args)};
}

namespace {

using Decoded = std::variant<BridgeMessage, BridgeDecodeFailure>;

bool same(const Decoded& a, const Decoded& b) {
    // A failure never equals a message, whatever their texts.
    if (a.index() != b.index()) return false;
    if (auto* failure = std::get_if<BridgeDecodeFailure>(&a)) {
        const auto& other = std::get<BridgeDecodeFailure>(b);
        return failure->text == other.text && failure->id == other.id;
    }
    const auto& x = std::get<BridgeMessage>(a);
    const auto& y = std::get<BridgeMessage>(b);
    if (x.id != y.id || x.cmd != y.cmd || x.args != y.args || x.raw_payload != y.raw_payload ||
        x.byte_args.size() != y.byte_args.size())
        return false;
    // The sizes already matched, so finding every key of x in y with equal bytes and first_invalid
    // proves both maps hold the same entries.
    for (const auto& [key, list] : x.byte_args) {
        auto it = y.byte_args.find(key);
        if (it == y.byte_args.end() || list.bytes != it->second.bytes || list.first_invalid != it->second.first_invalid)
            return false;
    }
    return true;
}

// Each piece in a buffer of its own, freed when released, so that reading a released piece is
// caught by the address sanitizer.
class ReleasingPieces final : public PieceSource {
public:
    explicit ReleasingPieces(const std::vector<std::string_view>& pieces) : m_pieces(pieces) {}
    std::optional<std::string_view> next() override {
        if (m_next == m_pieces.size()) return std::nullopt;
        // Each piece is copied into its own heap string, and release_oldest frees the oldest
        // first.
        m_held.push_back(std::make_unique<std::string>(m_pieces[m_next++]));
        return *m_held.back();
    }
    void release_oldest() override { m_held.pop_front(); }

private:
    const std::vector<std::string_view>& m_pieces;
    size_t m_next = 0;
    std::deque<std::unique_ptr<std::string>> m_held;
};

}  // namespace

bool decodes_alike_however_read(const std::string& message) {
    const std::string_view whole = message;
    const Decoded reference = decode_bridge_message(std::span(&whole, 1), is_byte_argument, {}, ByteListReading::ThroughParser);
    if (!same(decode_bridge_message(std::span(&whole, 1), is_byte_argument), reference)) return false;
    // Pieces of 1 to 5 characters, each shorter than the message, with a shorter last piece: a
    // 7-character message at size 3 gives pieces of 3, 3 and 1.
    for (size_t size = 1; size <= 5 && size < message.size(); ++size) {
        std::vector<std::string_view> pieces;
        for (size_t at = 0; at < message.size(); at += size) pieces.push_back(whole.substr(at, size));
        ReleasingPieces source(pieces);
        if (!same(decode_bridge_message(source, message.size(), is_byte_argument), reference)) return false;
    }
    return true;
}

}  // namespace velmo::fuzz
