#pragma once
// The bytes after a link's "https://" by the classes that decide where its host begins and ends,
// for the link search: a table of every byte's class, and windows that give the classes of many
// bytes as bit masks (bit i is byte i): 32 bytes from the sixteen-byte blocks of byte_scan.h on
// any processor, 32 from one load and two nibble look-ups where it has AVX2, 64 from one table
// look-up where it has AVX-512 VBMI (the search picks one at run time).
#include <array>
#include <cstdint>

#include "clipboard/byte_scan.h"

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define VELMO_HAVE_X86_MASKS 1
#endif

namespace velmo::scan {

inline constexpr size_t window = 4 * block;

namespace authority_class {
inline constexpr unsigned char plain = 1, end = 2, at = 4, mark = 8, colon = 16, space = 32, high = 64;

// The class of every byte: ASCII letters, digits, ".", "-" and ":" are the bytes of ordinary hosts
// and ports; "/", "?", "#", "\\" and ASCII White_Space surely end an authority; ! ) , ; ? ] } are
// trailing marks, which end a link only before its token's end.
inline constexpr std::array<unsigned char, 256> table = [] {
    std::array<unsigned char, 256> classes{};
    for (int c = 'a'; c <= 'z'; ++c) classes[size_t(c)] = classes[size_t(c - 'a' + 'A')] = plain;
    for (int c = '0'; c <= '9'; ++c) classes[size_t(c)] = plain;
    classes['.'] = classes['-'] = plain;
    classes[':'] = plain | colon;
    for (unsigned char c : {'/', '#', '\\'}) classes[c] = end;
    for (unsigned char c : {'\t', '\n', '\v', '\f', '\r', ' '}) classes[c] = end | space;
    classes['?'] = end | mark;
    classes['@'] = at;
    for (unsigned char c : {'!', ')', ',', ';', ']', '}'}) classes[c] = mark;
    for (size_t c = 0x80; c < classes.size(); ++c) classes[c] = high;
    return classes;
}();
}  // namespace authority_class

// What the window tells of a link's authority from its first byte that is neither plain nor "@":
// at `at`, and the host after the last "@" before it starts at `host`. `ends`: that byte surely
// ends the authority, so the host is plain up to there (its port still in it). `at` is `size` or
// more when the window does not tell.
struct Authority {
    bool ends = false;
    unsigned host = 0, at = 0;
};

// The first `size` bytes of the `window` at `p` (all readable) as bit masks of byte classes,
// worked out when asked for; bit i is byte i. From two sixteen-byte blocks: links whose host
// ends later are left to the full read.
class AuthorityWindow {
public:
    static constexpr unsigned size = 2 * block;
    explicit AuthorityWindow(const char* p) : m_p(p) {}
    uint64_t plain() const { return plain_authority_bytes(m_p) | plain_authority_bytes(m_p + block) << block; }
    // From the first byte that is not plain; user information is left to the full reading.
    Authority authority() const {
        const unsigned at = first_other();
        if (at >= size || m_p[at] == '@') return {false, 0, size};
        return {bool(authority_class::table[static_cast<unsigned char>(m_p[at])] & authority_class::end), 0, at};
    }
    Authority authority_after(unsigned host) const { return {false, host, size}; }
    // The first byte that is not plain, or `size`: mostly in the first block.
    unsigned first_other() const {
        const uint32_t others = ~plain_authority_bytes(m_p) & 0xFFFF;
        if (others) return lowest(others);
        const uint32_t later = ~plain_authority_bytes(m_p + block) & 0xFFFF;
        return later ? block + lowest(later) : size;
    }
    // The ":" in the bytes before `end`, which is at most `size`.
    uint64_t colons_before(unsigned end) const {
        const uint64_t first = equal(m_p, ':');
        return end <= block ? first : first | equal(m_p + block, ':') << block;
    }
    // The first "@" or byte that surely ends an authority at or after `from`, or `size` or more;
    // read from the blocks at `from` (all in the window).
    unsigned first_stop(unsigned from) const {
        for (unsigned k = from; k < size; k += block) {
            const char* q = m_p + k;
            const uint32_t stops = equal(q, '/') | equal(q, '?') | equal(q, '#') | equal(q, '\\') | equal(q, '@') |
                                   equal(q, ' ') | in_range(q, '\t', '\r');
            if (stops) return k + lowest(stops);
        }
        return size;
    }

private:
    const char* m_p;
};

// Bit i: p[i] == c, over `window` bytes.
inline uint64_t equal_wide(const char* p, char c) {
    return wide(p, [c](const char* q) { return equal(q, c); });
}

#if defined(VELMO_HAVE_X86_MASKS)

// The classes that settle the usual authority, by the two nibbles of each byte: a byte's class is
// the bits that the entries of its low and of its high nibble share. Bits 0-2 are the plain bytes
// (0x41-0x4F and 0x61-0x6F; 0x30-0x3A, 0x50-0x5A and 0x70-0x7A; "-" and "."), bit 3 is "@",
// bits 4-7 are the bytes that surely end an authority (" " "#" "/"; "?"; "\\"; \t to \r). Every
// other byte, 0x80 and above too, has none.
namespace nibble_class {
inline constexpr unsigned char plain = 0x07, at = 0x08, end = 0xF0;
inline constexpr std::array<unsigned char, 16> low = [] {
    std::array<unsigned char, 16> entries{};
    for (unsigned l = 0; l < 16; ++l)
        entries[l] = (l >= 1 ? 0x01 : 0) | (l <= 10 ? 0x02 : 0) | (l == 0xD || l == 0xE ? 0x04 : 0) |
                     (l == 0 ? 0x08 : 0) | (l == 0 || l == 3 || l == 15 ? 0x10 : 0) | (l == 15 ? 0x20 : 0) |
                     (l == 12 ? 0x40 : 0) | (l >= 9 && l <= 13 ? 0x80 : 0);
    return entries;
}();
inline constexpr std::array<unsigned char, 16> high = {0x80, 0, 0x14, 0x22, 0x09, 0x42, 0x01, 0x02,
                                                       0,    0, 0,    0,    0,    0,    0,    0};
inline constexpr unsigned char of(unsigned c) { return c < 0x80 ? low[c & 15] & high[c >> 4] : 0; }
static_assert([] {
    namespace ac = authority_class;
    for (unsigned c = 0; c < 256; ++c) {
        const unsigned char classes = ac::table[c];
        if (bool(of(c) & plain) != bool(classes & ac::plain) || bool(of(c) & at) != bool(classes & ac::at) ||
            bool(of(c) & end) != bool(classes & ac::end))
            return false;
    }
    return true;
}());
}  // namespace nibble_class

#define VELMO_AVX2_MASKS_TARGET gnu::target("avx2,bmi,bmi2,popcnt")

// The window of 32 bytes from one 32-byte load, where the processor has AVX2: the classes by two
// table look-ups of their nibbles.
class AuthorityWindowAvx2 {
public:
    static constexpr unsigned size = 2 * block;
    [[VELMO_AVX2_MASKS_TARGET]] explicit AuthorityWindowAvx2(const char* p)
        : m_bytes(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))) {
        const __m256i low = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(nibble_class::low.data())));
        const __m256i high = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(nibble_class::high.data())));
        // Bytes of 0x80 and above look up 0 in `low`.
        const __m256i high_nibbles = _mm256_and_si256(_mm256_srli_epi16(m_bytes, 4), _mm256_set1_epi8(0x0F));
        m_classes = _mm256_and_si256(_mm256_shuffle_epi8(low, m_bytes), _mm256_shuffle_epi8(high, high_nibbles));
    }
    [[VELMO_AVX2_MASKS_TARGET]] Authority authority() const { return authority_after(0); }
    // The same for a host that starts again at `host`, less than `size`.
    [[VELMO_AVX2_MASKS_TARGET]] Authority authority_after(unsigned host) const {
        const uint32_t stops = with_none(nibble_class::plain | nibble_class::at) >> host << host;
        if (!stops) return {false, host, size};
        const unsigned at = lowest(stops);
        const uint32_t ats = (uint32_t(_mm256_movemask_epi8(is('@'))) & ((uint32_t(1) << at) - 1)) >> host << host;
        return {bool(~with_none(nibble_class::end) >> at & 1), ats ? highest(ats) + 1 : host, at};
    }
    [[VELMO_AVX2_MASKS_TARGET]] uint64_t plain() const { return uint32_t(~with_none(nibble_class::plain)); }
    [[VELMO_AVX2_MASKS_TARGET]] uint64_t colons_before(unsigned) const {
        return uint32_t(_mm256_movemask_epi8(is(':')));
    }
    [[VELMO_AVX2_MASKS_TARGET]] unsigned first_stop(unsigned from) const {
        const uint64_t stops = uint64_t(uint32_t(~with_none(nibble_class::end | nibble_class::at))) >> from;
        return stops ? from + lowest(stops) : size;
    }

private:
    [[VELMO_AVX2_MASKS_TARGET]] __m256i is(char c) const { return _mm256_cmpeq_epi8(m_bytes, _mm256_set1_epi8(c)); }
    // Bit i: byte i has none of `classes`.
    [[VELMO_AVX2_MASKS_TARGET]] uint32_t with_none(unsigned char classes) const {
        return uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(
            _mm256_and_si256(m_classes, _mm256_set1_epi8(char(classes))), _mm256_setzero_si256())));
    }
    __m256i m_bytes;
    __m256i m_classes;
};

// Bit i: p[i] == c, over `window` bytes, from two 32-byte comparisons.
[[VELMO_AVX2_MASKS_TARGET]] inline uint64_t equal_wide_avx2(const char* p, char c) {
    const __m256i wanted = _mm256_set1_epi8(c);
    const uint32_t first = uint32_t(_mm256_movemask_epi8(
        _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), wanted)));
    const uint32_t second = uint32_t(_mm256_movemask_epi8(
        _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 2 * block)), wanted)));
    return first | uint64_t(second) << (2 * block);
}

inline bool have_avx2_masks() {
    static const bool have = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2");
    return have;
}

#define VELMO_AVX512_MASKS_TARGET gnu::target("avx512f,avx512bw,avx512vbmi,bmi,bmi2,popcnt")

// The same over all 64 bytes, from one look-up of their classes.
class AuthorityWindowAvx512 {
public:
    static constexpr unsigned size = window;
    [[VELMO_AVX512_MASKS_TARGET]] explicit AuthorityWindowAvx512(const char* p) {
        const __m512i bytes = _mm512_loadu_si512(p);
        // Bit 6 of each byte picks the half of the table's ASCII part, bits 0-5 the entry; bytes
        // of 0x80 and above are masked out.
        m_classes = _mm512_permutex2var_epi8(_mm512_loadu_si512(authority_class::table.data()), bytes,
                                             _mm512_loadu_si512(authority_class::table.data() + 64));
        m_ascii = ~uint64_t(_mm512_movepi8_mask(bytes));
    }
    [[VELMO_AVX512_MASKS_TARGET]] uint64_t plain() const { return with(authority_class::plain); }
    [[VELMO_AVX512_MASKS_TARGET]] Authority authority() const { return authority_after(0); }
    [[VELMO_AVX512_MASKS_TARGET]] Authority authority_after(unsigned host) const {
        namespace ac = authority_class;
        const uint64_t stops = ~with(ac::plain | ac::at) >> host << host;
        if (!stops) return {false, host, size};
        const unsigned at = lowest(stops);
        const uint64_t ats = (with(ac::at) & ((uint64_t(1) << at) - 1)) >> host << host;
        return {bool(with(ac::end) >> at & 1), ats ? highest(ats) + 1 : host, at};
    }
    [[VELMO_AVX512_MASKS_TARGET]] uint64_t colons_before(unsigned) const { return with(authority_class::colon); }
    [[VELMO_AVX512_MASKS_TARGET]] unsigned first_stop(unsigned from) const {
        const uint64_t stops = with(authority_class::end | authority_class::at) >> from;
        return stops ? from + lowest(stops) : size;
    }

private:
    [[VELMO_AVX512_MASKS_TARGET]] uint64_t with(unsigned char classes) const {
        return _mm512_mask_test_epi8_mask(m_ascii, m_classes, _mm512_set1_epi8(char(classes)));
    }
    __m512i m_classes;
    uint64_t m_ascii;
};

[[VELMO_AVX512_MASKS_TARGET]] inline uint64_t equal_wide_avx512(const char* p, char c) {
    return _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(p), _mm512_set1_epi8(c));
}

inline bool have_avx512_masks() {
    static const bool have = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi") &&
                             __builtin_cpu_supports("bmi2");
    return have;
}

#endif

}  // namespace velmo::scan
