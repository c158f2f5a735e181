#pragma once
// A bridge message's text as the web view handed it over: one piece, or the parts it came in,
// read in order, shared without copying.
#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace velmo {

struct BridgeText {
    struct Piece {
        std::shared_ptr<const char> owner;  // keeps `text` alive
        std::string_view text;
    };
    std::vector<Piece> pieces;

    size_t size() const {
        size_t size = 0;
        for (const Piece& piece : pieces) size += piece.text.size();
        return size;
    }
    std::vector<std::string_view> views() const {
        std::vector<std::string_view> views;
        views.reserve(pieces.size());
        for (const Piece& piece : pieces) views.push_back(piece.text);
        return views;
    }
};

}  // namespace velmo
