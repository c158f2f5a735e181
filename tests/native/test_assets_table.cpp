// A small embedded front end for the native tests, which link without the built dist/.
#include <brotli/encode.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/assets.h"

namespace velmo {

namespace {

// Brotli-compresses each file into one shared blob and records its path, offset, packed size and
// original size, from which the table is built.
struct TestAssets {
    std::string blob;
    std::vector<AssetEntry> entries;
    std::vector<std::string> paths;
    AssetTable table{{}, nullptr};

    TestAssets() {
        std::vector<std::pair<std::string, std::string>> files = {
            {"/assets/index-abc.css", "body{margin:0}"},
            {"/assets/index-abc.js", "console.log(1)"},
            {"/assets/KaTeX_Main-Regular.woff2", std::string("wOF2\0\1", 6)},
            {"/docs/index.html", "<p>docs</p>"},
            {"/index.html", "<!doctype html><div id=\"root\"></div>"},
            {"/page.html", "<p>page</p>"},
            {"/space name.txt", "spaced"},
        };
        std::sort(files.begin(), files.end());  // the table is sorted by path, as the embedder writes it
        // Reserving keeps stored paths from moving while entries are made from them.
        paths.reserve(files.size());
        for (const auto& [path, data] : files) {
            // Brotli's worst case plus slack; size goes in as the buffer's capacity and comes back
            // as the packed length, which the resize keeps.
            size_t size = BrotliEncoderMaxCompressedSize(data.size()) + 16;
            std::string packed(size, '\0');
            BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                                  reinterpret_cast<const uint8_t*>(data.data()), &size,
                                  reinterpret_cast<uint8_t*>(packed.data()));
            packed.resize(size);
            paths.push_back(path);
            // The offset is the blob's length before this file is appended, so the first file
            // starts at 0 and each next one where the last ended.
            entries.push_back({paths.back(), blob.size(), packed.size(), data.size()});
            blob += packed;
        }
        table = AssetTable(entries, reinterpret_cast<const unsigned char*>(blob.data()));
    }
};

}  // namespace

const AssetTable& embedded_assets() {
    // Built once on first call and kept for the program's life, so the table's pointer into the
    // blob stays valid.
    static TestAssets assets;
    return assets.table;
}

}  // namespace velmo
