/*
 * Checks and repairs UTF-8 by walking the text with sequence_length, which gives the length of the
 * well-formed sequence at each position. is_valid_utf8 fails on the first zero.
 * replace_invalid_utf8 writes U+FFFD for that one byte and moves on.
 */
#include "platform/utf8.h"

namespace velmo {

namespace {

// The length of the well-formed sequence at `p`, or 0 when none starts there.
size_t sequence_length(const unsigned char* p, const unsigned char* end) {
    const unsigned char lead = *p;
    if (lead < 0x80) return 1;
    size_t length;
    unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // The narrowed second-byte ranges refuse overlong forms after E0 and F0, surrogates after
        // ED, and values past U+10FFFF after F4.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        // Leads from 0x80 to 0xC1 (continuation bytes and overlong two-byte forms) and leads of
        // 0xF5 and above start no sequence.
        return 0;
    }
    if (size_t(end - p) < length || p[1] < low || p[1] > high) return 0;
    for (size_t i = 2; i < length; ++i)
        if ((p[i] & 0xC0) != 0x80) return 0;
    return length;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const size_t length = sequence_length(p, end);
        if (length == 0) return false;
        p += length;
    }
    return true;
}

std::string replace_invalid_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
    const auto* p = begin;
    const auto* end = p + text.size();
    while (p < end) {
        const size_t length = sequence_length(p, end);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            // There is one replacement per bad byte, so a truncated "\xE2\x82" yields two U+FFFD.
            ++p;
            continue;
        }
        out.append(text.substr(size_t(p - begin), length));
        p += length;
    }
    return out;
}

}  // namespace velmo
