#pragma once
// A bridge message's text read in order across the pieces it arrives in, as the JSON parser's
// input, with a fast reader for the plain numbers of a byte list (digits straight into bytes).
#include <cstddef>
#include <deque>
#include <iterator>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace velmo {

// Where the pieces of a message's text come from, in order.
class PieceSource {
public:
    virtual ~PieceSource() = default;
    // The next piece, readable until released; nullopt: the text ends. May wait for it.
    virtual std::optional<std::string_view> next() = 0;
    // The oldest piece not yet released is no longer read.
    virtual void release_oldest() {}
};

// Pieces all at hand.
class HeldPieces final : public PieceSource {
public:
    explicit HeldPieces(std::span<const std::string_view> pieces) : m_pieces(pieces) {}
    std::optional<std::string_view> next() override {
        if (m_next == m_pieces.size()) return std::nullopt;
        return m_pieces[m_next++];
    }

private:
    std::span<const std::string_view> m_pieces;
    size_t m_next = 0;
};

class MessageText {
public:
    explicit MessageText(PieceSource& source);

    bool at_end() const { return !m_stand_in && m_at == m_end; }
    char peek() const { return m_stand_in ? '0' : *m_at; }
    void advance() {
        if (m_stand_in)
            m_stand_in = false;
        else if (++m_at == m_end)
            next_piece();
    }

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
        size_t piece;  // counted from the first piece of the text
        const char* at;
        const char* end;
    };
    Position position() const { return {m_piece, m_at, m_end}; }
    void move_to(const Position& position);
    // Moves on to the next piece that is not empty, if there is one; lets go of the ones passed.
    void next_piece();
    // The piece after `piece`, fetched from the source if need be; false at the end of the text.
    bool piece_after(Position& position);
    // The character `offset` places after `from`, or NUL past the end of the text.
    char char_after(Position from, size_t offset);
    void release_passed();

    PieceSource& m_source;
    std::deque<std::string_view> m_held;  // fetched, not yet released
    size_t m_first_held = 0;
    size_t m_piece = 0;
    const char* m_at = nullptr;
    const char* m_end = nullptr;
    bool m_stand_in = false;  // a "0" stands for the byte list elements just read
    std::optional<size_t> m_kept_piece;  // a piece still to be read again (from take_plain_bytes)
};

}  // namespace velmo
