#include "platform/message_text.h"

#include <algorithm>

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
    // A character below '0' wraps around in the unsigned subtraction, so every non-digit yields a
    // value above 9.
    auto digit = [](char c) { return unsigned(static_cast<unsigned char>(c)) - unsigned('0'); };
    unsigned value = digit(chars[0]);
    if (value > 9) return {};
    size_t length = 1;
    // A leading 0 stops after one digit, so "05," reads 0 and then fails because '5' is not a
    // terminator.
    if (value != 0)
        for (unsigned d; length < 3 && (d = digit(chars[length])) <= 9; ++length) value = value * 10 + d;
    const char terminator = chars[length];
    // Example: "256," reads 256 and fails the range check; "12]" gives value 12, length 2 and
    // terminator ']'.
    if ((terminator != ',' && terminator != ']') || value > 255) return {};
    return {value, length, terminator};
}

}  // namespace

MessageText::MessageText(PieceSource& source) : m_source(source) {
    if (auto first = m_source.next()) {
        m_held.push_back(*first);
        m_at = first->data();
        m_end = m_at + first->size();
        // An empty first piece is skipped, so m_at points at a real character whenever the text
        // has one.
        if (m_at == m_end) next_piece();
    }
}

bool MessageText::piece_after(Position& position) {
    // The deque index of the following piece; when it equals the deque size, that piece has not
    // been fetched yet.
    const size_t index = position.piece + 1 - m_first_held;
    if (index == m_held.size()) {
        auto piece = m_source.next();
        if (!piece) return false;
        m_held.push_back(*piece);
    }
    position = {position.piece + 1, m_held[index].data(), m_held[index].data() + m_held[index].size()};
    return true;
}

void MessageText::next_piece() {
    Position here = position();
    while (here.at == here.end && piece_after(here)) move_to(here);
    release_passed();
}

void MessageText::release_passed() {
    // While take_plain_bytes may move back to m_kept_piece, that piece and every later one stay
    // held, so its saved pointers remain readable.
    const size_t keep = m_kept_piece ? std::min(*m_kept_piece, m_piece) : m_piece;
    for (; m_first_held < keep; ++m_first_held) {
        m_held.pop_front();
        m_source.release_oldest();
    }
}

void MessageText::move_to(const Position& position) {
    m_piece = position.piece;
    m_at = position.at;
    m_end = position.end;
}

char MessageText::char_after(Position from, size_t offset) {
    for (;;) {
        const size_t left = size_t(from.end - from.at);
        if (offset < left) return from.at[offset];
        offset -= left;
        if (!piece_after(from)) return '\0';
    }
}

bool MessageText::take_plain_bytes(std::vector<unsigned char>& bytes) {
    if (m_stand_in) return false;
    const size_t before = bytes.size();
    Position after_last = position();  // on the comma or bracket after the last element read
    m_kept_piece = after_last.piece;
    for (;;) {
        char near_end[4];
        // With four characters left in this piece, plain_element reads them in place; otherwise
        // they are gathered across pieces, padded with NUL.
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
        m_kept_piece = after_last.piece;
        if (element.terminator == ']') break;
        // Steps over the comma so the next element starts at its first digit.
        advance();
    }
    // Rewinds to the terminator after the last accepted element, so the parser reads an element
    // that failed from its first character.
    move_to(after_last);
    m_kept_piece.reset();
    release_passed();
    if (bytes.size() == before) return false;
    m_stand_in = true;
    return true;
}

}  // namespace velmo
