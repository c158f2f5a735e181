// Page requests of the embedded front end: any request path is answered by one of the carried
// files (never anything else), and percent-decoding agrees with a plain reference decoder.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "platform/assets.h"

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = char(c | 0x20);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// "%XY" with two hex digits is one byte; everything else stays as it is.
std::string reference_decode(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            out += char(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view path(reinterpret_cast<const char*>(data), size);
    FUZZ_CHECK(velmo::percent_decode(path) == reference_decode(path));

    const velmo::AssetTable& table = velmo::embedded_assets();
    auto answer = velmo::answer_asset_request(table, path);
    FUZZ_CHECK(answer.ok());  // the table has an entry page, so every request is answered
    const velmo::AssetEntry* entry = table.find(answer.value().path);
    FUZZ_CHECK(entry != nullptr);
    auto body = table.decompress(*entry);
    FUZZ_CHECK(body.ok() && body.value() == answer.value().body);
    FUZZ_CHECK(answer.value().content_type == velmo::content_type_for(entry->path));
    return 0;
}
