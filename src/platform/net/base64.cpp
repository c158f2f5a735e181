/*
 * Converts bytes to and from base64 through libsodium, using the standard alphabet with padding.
 */
#include "platform/net/base64.h"

#include <sodium.h>

namespace velmo {

std::string base64_encode(std::string_view bytes) {
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1);  // the terminating NUL
    return text;
}

Result<std::string> base64_decode(std::string_view text) {
    // Every four characters decode to at most three bytes; the extra three cover a trailing
    // partial group, e.g. 6 characters give 6/4*3+3 = 6 bytes of room.
    std::string bytes(text.size() / 4 * 3 + 3, '\0');
    size_t length = 0;
    const char* end = nullptr;
    // The text is also rejected when decoding stops before its end, so trailing characters fail
    // instead of being dropped.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(), nullptr,
                          &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return make_error("invalid base64 data");
    bytes.resize(length);
    return bytes;
}

}  // namespace velmo
