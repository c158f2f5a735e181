#pragma once
// The front end carried in the program: every file of dist/, brotli-compressed under its absolute
// path, looked up exactly and decompressed on every request.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace velmo {

struct AssetEntry {
    std::string_view path;  // "/index.html", "/assets/…"
    size_t offset;          // into the compressed blob
    size_t compressed_size;
    size_t size;
};

class AssetTable {
public:
    // `entries` must be sorted by path.
    AssetTable(std::span<const AssetEntry> entries, const unsigned char* blob) : m_entries(entries), m_blob(blob) {}

    const AssetEntry* find(std::string_view path) const;
    Result<std::string> decompress(const AssetEntry& entry) const;
    size_t size() const { return m_entries.size(); }
    std::span<const AssetEntry> entries() const { return m_entries; }

private:
    std::span<const AssetEntry> m_entries;
    const unsigned char* m_blob;
};

struct AssetResponse {
    std::string path;  // the file that answered
    std::string content_type;
    std::string body;
};

// Answers a page request: drops one trailing "/", percent-decodes, maps the root to "index.html",
// then tries the path, the path + ".html", the path + "/index.html" and finally "index.html".
Result<AssetResponse> answer_asset_request(const AssetTable& table, std::string_view request_path);

std::string_view content_type_for(std::string_view path);
std::string percent_decode(std::string_view text);

// The table generated at build time from dist/.
const AssetTable& embedded_assets();

}  // namespace velmo
