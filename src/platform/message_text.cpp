#include "platform/message_text.h"

namespace velmo {

namespace {

struct PlainElement {
    unsigned value = 0;
    size_t length = 0;  // 0: not a plain element
    char terminator = 0;
};

// A number 0-255 of one to three digits without a leading zero, directly followed by ',' or ']',
// at the start of `chars` (four characters, NUL past the end of the text).
PlainElement plain_element(const char* chars) {
    auto digit = [](char c) { return unsigned(static_cast<unsigned char>(c)) - unsigned('0'); };
    unsigned value = digit(chars[0]);
    if (value > 9) return {};
    size_t length = 1;
    if (value != 0)
        for (unsigned d; length < 3 && (d = digit(chars[length])) <= 9; ++length) value = value * 10 + d;
    const char terminator = chars[length];
    if ((terminator != ',' && terminator != ']') || value > 255) return {};
    return {value, length, terminator};
}

}  // namespace

MessageText::MessageText(std::span<const std::string_view> pieces) : m_pieces(pieces) {
    if (pieces.empty()) return;
    m_at = pieces.front().data();
    m_end = m_at + pieces.front().size();
    skip_empty_pieces();
}

void MessageText::skip_empty_pieces() {
    while (m_at == m_end && m_piece + 1 < m_pieces.size()) {
        ++m_piece;
        m_at = m_pieces[m_piece].data();
        m_end = m_at + m_pieces[m_piece].size();
    }
}

void MessageText::advance() {
    if (m_stand_in) {
        m_stand_in = false;
        return;
    }
    if (++m_at == m_end) skip_empty_pieces();
}

void MessageText::move_to(const Position& position) {
    m_piece = position.piece;
    m_at = position.at;
    m_end = position.end;
}

char MessageText::char_after(Position from, size_t offset) const {
    for (;;) {
        const size_t left = size_t(from.end - from.at);
        if (offset < left) return from.at[offset];
        offset -= left;
        if (from.piece + 1 >= m_pieces.size()) return '\0';
        ++from.piece;
        from.at = m_pieces[from.piece].data();
        from.end = from.at + m_pieces[from.piece].size();
    }
}

bool MessageText::take_plain_bytes(std::vector<unsigned char>& bytes) {
    if (m_stand_in) return false;
    const size_t before = bytes.size();
    Position after_last = position();  // on the comma or bracket after the last element read
    for (;;) {
        char near_end[4];
        const bool within_piece = m_end - m_at >= 4;
        if (!within_piece)
            for (size_t i = 0; i < 4; ++i) near_end[i] = char_after(position(), i);
        const PlainElement element = plain_element(within_piece ? m_at : near_end);
        if (!element.length) break;
        bytes.push_back(static_cast<unsigned char>(element.value));
        if (within_piece)
            m_at += element.length;  // stays inside the piece: four characters were there
        else
            for (size_t i = 0; i < element.length; ++i) advance();
        after_last = position();
        if (element.terminator == ']') break;
        advance();
    }
    move_to(after_last);
    if (bytes.size() == before) return false;
    m_stand_in = true;
    return true;
}

}  // namespace velmo
