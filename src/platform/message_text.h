#pragma once
// A bridge message's text read in order across the pieces it arrived in, as the JSON parser's
// input, with a fast reader for the plain numbers of a byte list (digits straight into bytes).
#include <cstddef>
#include <iterator>
#include <span>
#include <string_view>
#include <vector>

namespace velmo {

class MessageText {
public:
    explicit MessageText(std::span<const std::string_view> pieces);

    bool at_end() const { return !m_stand_in && m_at == m_end; }
    char peek() const { return m_stand_in ? '0' : *m_at; }
    void advance();

    // Reads the elements that follow, up to the first that is not a plain number 0-255 (digits
    // only, no leading zero) directly followed by ',' or ']', and appends them to `bytes`. The
    // parser then reads a single "0" in their place, the one value the caller must drop, and goes
    // on from the comma or bracket after the last element read, so that whatever follows (a bad
    // element, a closing bracket, a fault) reads as it would have. Returns whether any was read.
    bool take_plain_bytes(std::vector<unsigned char>& bytes);

    // The parser's input iterator over this text.
    class Iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = char;
        using difference_type = std::ptrdiff_t;
        using pointer = const char*;
        using reference = char;

        Iterator() = default;  // the end
        explicit Iterator(MessageText& text) : m_text(&text) {}
        char operator*() const { return m_text->peek(); }
        Iterator& operator++() {
            m_text->advance();
            return *this;
        }
        bool operator==(const Iterator& other) const { return ended() == other.ended(); }

    private:
        bool ended() const { return !m_text || m_text->at_end(); }
        MessageText* m_text = nullptr;
    };

private:
    struct Position {
        size_t piece;
        const char* at;
        const char* end;
    };
    Position position() const { return {m_piece, m_at, m_end}; }
    void move_to(const Position& position);
    // The character `offset` places after `from` (offset 0-4), or 0 past the end of the text.
    char char_after(Position from, size_t offset) const;
    void skip_empty_pieces();

    std::span<const std::string_view> m_pieces;
    size_t m_piece = 0;
    const char* m_at = nullptr;
    const char* m_end = nullptr;
    bool m_stand_in = false;  // a "0" stands for the byte list elements just read
};

}  // namespace velmo
