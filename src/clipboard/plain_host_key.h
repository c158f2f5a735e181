#pragma once
// The key by which the share hosts find a plain host (ASCII letters, digits, "." and "-", up to 32
// bytes): its bytes as four words, compared and hashed a word at a time.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace velmo {

// A plain host as four words of its bytes, lower-cased and padded with zeros. No plain host is all
// zeros, so that key marks a free slot.
struct PlainHostKey {
    static constexpr size_t max_length = 32;
    static constexpr size_t word_count = max_length / 8;
    static_assert(word_count == 4, "the comparisons below name four words");
    std::array<uint64_t, word_count> words{};

    // Row n: the words of n bytes 0xFF, then zeros.
    static constexpr auto kept_words = [] {
        std::array<std::array<uint64_t, word_count>, max_length + 1> rows{};
        for (size_t n = 0; n <= max_length; ++n) {
            std::array<unsigned char, max_length> bytes{};
            for (size_t i = 0; i < n; ++i) bytes[i] = 0xFF;
            rows[n] = std::bit_cast<std::array<uint64_t, word_count>>(bytes);
        }
        return rows;
    }();

    // From `length` plain bytes at `host`, with `max_length` bytes readable there. Or-ing
    // 0x20 into a letter, digit, "." or "-" lower-cases it or leaves it as it is.
    static PlainHostKey of(const char* host, size_t length) {
        PlainHostKey key;
        const auto& kept = kept_words[length];
        for (size_t i = 0; i < word_count; ++i) key.words[i] = lowered_word(host + 8 * i) & kept[i];
        return key;
    }
    // All the words mixed: the table's slot comes from bits 32 and up, its filter from the top bits.
    uint64_t mixed() const {
        return words[0] * 0x9E3779B97F4A7C15ull + words[1] * 0xC2B2AE3D27D4EB4Full +
               words[2] * 0x165667B19E3779F9ull + words[3] * 0xD6E8FEB86659FD93ull;
    }
    size_t hash() const { return size_t(mixed() >> 32); }
    bool operator==(const PlainHostKey& other) const {
        return ((words[0] ^ other.words[0]) | (words[1] ^ other.words[1]) | (words[2] ^ other.words[2]) |
                (words[3] ^ other.words[3])) == 0;
    }
    bool empty() const { return (words[0] | words[1] | words[2] | words[3]) == 0; }

private:
    static uint64_t lowered_word(const char* p) {
        uint64_t word;
        std::memcpy(&word, p, sizeof word);
        return word | 0x2020202020202020ull;
    }
};

}  // namespace velmo
