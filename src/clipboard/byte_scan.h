#pragma once
// Scanning text sixteen bytes at a time: bit masks of the bytes of one block that belong to a
// class, from SSE2 where the processor has it and from a plain loop elsewhere, and the same over
// four blocks for passes that mostly find nothing. The classifier's passes look only at the bytes
// these masks name, so ordinary text costs a few instructions per block.
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmo::scan {

inline constexpr size_t block = 16;

// Position of the lowest set bit; `mask` is not 0.
inline unsigned lowest(uint32_t mask) { return unsigned(__builtin_ctz(mask)); }
inline unsigned lowest(uint64_t mask) { return unsigned(__builtin_ctzll(mask)); }
// Position of the highest set bit; `mask` is not 0.
inline unsigned highest(uint32_t mask) { return 31u - unsigned(__builtin_clz(mask)); }
inline unsigned highest(uint64_t mask) { return 63u - unsigned(__builtin_clzll(mask)); }

#if defined(__SSE2__)

inline __m128i load(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline uint32_t bits(__m128i lanes) { return uint32_t(_mm_movemask_epi8(lanes)); }

// Bit i: p[i] == c.
inline uint32_t equal(const char* p, char c) { return bits(_mm_cmpeq_epi8(load(p), _mm_set1_epi8(c))); }

// Bit i: lo <= p[i] <= hi, as unsigned bytes.
inline uint32_t in_range(const char* p, unsigned char lo, unsigned char hi) {
    const __m128i from_lo = _mm_sub_epi8(load(p), _mm_set1_epi8(char(lo)));
    return bits(_mm_cmpeq_epi8(_mm_min_epu8(from_lo, _mm_set1_epi8(char(hi - lo))), from_lo));
}

// Bit i: p[i] may start a White_Space character: a byte up to 0x20, or 0xC2, 0xE1, 0xE2, 0xE3.
inline uint32_t white_space_candidates(const char* p) {
    const __m128i x = load(p);
    const __m128i space = _mm_set1_epi8(0x20);
    const __m128i low = _mm_cmpeq_epi8(_mm_max_epu8(x, space), space);
    const __m128i c2 = _mm_cmpeq_epi8(x, _mm_set1_epi8(char(0xC2)));
    const __m128i from_e1 = _mm_sub_epi8(x, _mm_set1_epi8(char(0xE1)));
    const __m128i e1_to_e3 = _mm_cmpeq_epi8(_mm_min_epu8(from_e1, _mm_set1_epi8(2)), from_e1);
    return bits(_mm_or_si128(low, _mm_or_si128(c2, e1_to_e3)));
}

// Whether the four blocks at `p` hold `a` or `b`.
inline bool any_equal_wide(const char* p, char a, char b) {
    const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b);
    __m128i found = _mm_setzero_si128();
    for (size_t k = 0; k < 4 * block; k += block) {
        const __m128i x = load(p + k);
        found = _mm_or_si128(found, _mm_or_si128(_mm_cmpeq_epi8(x, va), _mm_cmpeq_epi8(x, vb)));
    }
    return bits(found) != 0;
}

// Bit i: p[i] is an ASCII letter or digit, ".", "-" or ":": the bytes of ordinary hosts and ports.
inline uint32_t plain_authority_bytes(const char* p) {
    const __m128i x = load(p);
    const __m128i from_a = _mm_sub_epi8(_mm_or_si128(x, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
    const __m128i letters = _mm_cmpeq_epi8(_mm_min_epu8(from_a, _mm_set1_epi8('z' - 'a')), from_a);
    // "-" to ":" are "-", ".", "/", the digits and ":"; "/" is taken out.
    const __m128i from_dash = _mm_sub_epi8(x, _mm_set1_epi8('-'));
    const __m128i dash_to_colon = _mm_cmpeq_epi8(_mm_min_epu8(from_dash, _mm_set1_epi8(':' - '-')), from_dash);
    const __m128i slashes = _mm_cmpeq_epi8(x, _mm_set1_epi8('/'));
    return bits(_mm_or_si128(letters, _mm_andnot_si128(slashes, dash_to_colon)));
}

#else

inline uint32_t equal(const char* p, char c) {
    uint32_t mask = 0;
    for (unsigned i = 0; i < block; ++i) mask |= uint32_t(p[i] == c) << i;
    return mask;
}

inline uint32_t in_range(const char* p, unsigned char lo, unsigned char hi) {
    uint32_t mask = 0;
    for (unsigned i = 0; i < block; ++i) {
        const unsigned char c = static_cast<unsigned char>(p[i]);
        mask |= uint32_t(c >= lo && c <= hi) << i;
    }
    return mask;
}

inline uint32_t white_space_candidates(const char* p) {
    uint32_t mask = 0;
    for (unsigned i = 0; i < block; ++i) {
        const unsigned char c = static_cast<unsigned char>(p[i]);
        mask |= uint32_t(c <= 0x20 || c == 0xC2 || (c >= 0xE1 && c <= 0xE3)) << i;
    }
    return mask;
}

inline bool any_equal_wide(const char* p, char a, char b) {
    for (size_t k = 0; k < 4 * block; ++k)
        if (p[k] == a || p[k] == b) return true;
    return false;
}

inline uint32_t plain_authority_bytes(const char* p) {
    uint32_t mask = 0;
    for (unsigned i = 0; i < block; ++i) {
        const unsigned char c = static_cast<unsigned char>(p[i]);
        const unsigned char lower = c | 0x20;
        mask |= uint32_t((lower >= 'a' && lower <= 'z') || (c >= '0' && c <= ':') || c == '.' || c == '-') << i;
    }
    return mask;
}

#endif

// Four blocks at once, for passes that mostly find nothing: bit i is byte i of the 64 at `p`, as
// `block_mask` (one of the masks above) gives it.
inline constexpr size_t wide_block = 4 * block;

template <class BlockMask>
inline uint64_t wide(const char* p, BlockMask block_mask) {
    uint64_t mask = 0;
    for (size_t k = 0; k < wide_block; k += block) mask |= uint64_t(block_mask(p + k)) << k;
    return mask;
}

}  // namespace velmo::scan
