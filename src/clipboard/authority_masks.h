#pragma once
// The bytes after a link's "https://" by the classes that decide where its host begins and ends,
// for the link search: a table of every byte's class, and windows that give the classes of many
// bytes as bit masks (bit i is byte i): 32 bytes from the sixteen-byte blocks of byte_scan.h on
// any processor, 64 from one table look-up where the processor has AVX-512 VBMI (the search picks
// one at run time).
#include <array>
#include <cstdint>

#include "clipboard/byte_scan.h"

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define VELMO_HAVE_AVX512_MASKS 1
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

// The first `size` bytes of the `window` at `p` (all readable) as bit masks of byte classes,
// worked out when asked for; bit i is byte i. From two sixteen-byte blocks: links whose host
// ends later are left to the full read.
class AuthorityWindow {
public:
    static constexpr unsigned size = 2 * block;
    explicit AuthorityWindow(const char* p) : m_p(p) {}
    uint64_t plain() const { return plain_authority_bytes(m_p) | plain_authority_bytes(m_p + block) << block; }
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

#if defined(VELMO_HAVE_AVX512_MASKS)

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
    [[VELMO_AVX512_MASKS_TARGET]] unsigned first_other() const {
        const uint64_t others = ~plain();
        return others ? lowest(others) : size;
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
