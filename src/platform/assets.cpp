/*
 * Serves the embedded, brotli-compressed front end. answer_asset_request normalises a request path
 * and looks it up by binary search over the sorted entries, with page-style fallbacks. It then
 * decompresses the match and pairs it with a content type chosen from the file extension.
 */
#include "platform/assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <utility>

namespace velmo {

const AssetEntry* AssetTable::find(std::string_view path) const {
    // A binary search, correct only because the entries are sorted by path, as the constructor
    // requires.
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), path,
                               [](const AssetEntry& entry, std::string_view key) { return entry.path < key; });
    return it != m_entries.end() && it->path == path ? &*it : nullptr;
}

Result<std::string> AssetTable::decompress(const AssetEntry& entry) const {
    std::string out(entry.size, '\0');
    size_t out_size = entry.size;
    // Decodes straight into a buffer of the recorded size; any other decoded size counts as
    // corruption.
    auto rc = BrotliDecoderDecompress(entry.compressed_size, m_blob + entry.offset, &out_size,
                                      reinterpret_cast<uint8_t*>(out.data()));
    if (rc != BROTLI_DECODER_RESULT_SUCCESS || out_size != entry.size)
        return make_error("corrupt embedded asset " + std::string(entry.path));
    return out;
}

std::string percent_decode(std::string_view text) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A '%' needs two following characters, both hex; otherwise it is kept literally, so "%41"
        // becomes "A" while "%zz" and a trailing "%4" stay as they are.
        if (text[i] == '%' && i + 2 < text.size()) {
            int high = hex(text[i + 1]), low = hex(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

std::string_view content_type_for(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> types = {{
        {".html", "text/html"},
        {".js", "text/javascript"},
        {".mjs", "text/javascript"},
        {".css", "text/css"},
        {".json", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".ico", "image/x-icon"},
        {".woff2", "font/woff2"},
        {".woff", "font/woff"},
        {".ttf", "font/ttf"},
        {".otf", "font/otf"},
        {".map", "application/json"},
        {".txt", "text/plain"},
    }};
    // The first matching suffix wins; an unknown extension falls to application/octet-stream.
    for (const auto& [extension, type] : types)
        if (path.ends_with(extension)) return type;
    return "application/octet-stream";
}

Result<AssetResponse> answer_asset_request(const AssetTable& table, std::string_view request_path) {
    std::string_view raw = request_path;
    // Only one trailing slash is dropped, before decoding, so "/docs/" is looked up as "/docs".
    if (raw.ends_with('/')) raw.remove_suffix(1);
    std::string path = percent_decode(raw);
    if (path.starts_with('/')) path.erase(0, 1);
    // A root request becomes index.html; "/" is already empty here after its slash was dropped.
    if (path.empty()) path = "index.html";

    const std::string key = "/" + path;
    const AssetEntry* entry = table.find(key);
    if (!entry) entry = table.find(key + ".html");
    if (!entry) entry = table.find(key + "/index.html");
    // Any unmatched path is answered with the entry page; only a table without it yields an error.
    if (!entry) entry = table.find("/index.html");
    if (!entry) return make_error("no entry page in the embedded front end");

    auto body = table.decompress(*entry);
    if (!body) return body.error();
    return AssetResponse{std::string(entry->path), std::string(content_type_for(entry->path)), std::move(body.value())};
}

}  // namespace velmo
