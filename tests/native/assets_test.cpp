/*
 * Tests answer_asset_request against the embedded asset table. A known file is served with a
 * content type that follows its extension, a path with no extension is tried with .html added, and
 * a path ending in a slash gets index.html. Anything else falls back to /index.html, percent
 * escapes are decoded first, and the stored bytes come back decompressed.
 */
#include <gtest/gtest.h>

#include "platform/assets.h"

namespace velmo {
namespace {

struct LookupCase {
    const char* request;
    const char* served;
    const char* type;
};

class AssetLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(AssetLookup, ServesFileOrFallsBackToEntryPage) {
    auto answer = answer_asset_request(embedded_assets(), GetParam().request);
    ASSERT_TRUE(answer.ok()) << answer.error().text;
    EXPECT_EQ(answer.value().path, GetParam().served);
    EXPECT_EQ(answer.value().content_type, GetParam().type);
}

// /page finds page.html, but /convert-panel and unknown files fall back to the entry page.
// /ASSETS/… also falls back, so lookup is case-sensitive.
INSTANTIATE_TEST_SUITE_P(
    Requests, AssetLookup,
    ::testing::Values(LookupCase{"/", "/index.html", "text/html"}, LookupCase{"", "/index.html", "text/html"},
                      LookupCase{"/index.html", "/index.html", "text/html"},
                      LookupCase{"/convert-panel", "/index.html", "text/html"},
                      LookupCase{"/no/such/file.js", "/index.html", "text/html"},
                      LookupCase{"/page", "/page.html", "text/html"}, LookupCase{"/docs/", "/docs/index.html", "text/html"},
                      LookupCase{"/assets/index-abc.js", "/assets/index-abc.js", "text/javascript"},
                      LookupCase{"/assets/index-abc.css", "/assets/index-abc.css", "text/css"},
                      LookupCase{"/assets/KaTeX_Main-Regular.woff2", "/assets/KaTeX_Main-Regular.woff2", "font/woff2"},
                      LookupCase{"/space%20name.txt", "/space name.txt", "text/plain"},
                      LookupCase{"/ASSETS/index-abc.js", "/index.html", "text/html"}));

TEST(AssetTable, DecompressesTheStoredBytes) {
    auto answer = answer_asset_request(embedded_assets(), "/assets/index-abc.css");
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ(answer.value().body, "body{margin:0}");
    auto font = answer_asset_request(embedded_assets(), "/assets/KaTeX_Main-Regular.woff2");
    ASSERT_TRUE(font.ok());
    // The font body is built with an explicit length of 6 so that its NUL byte is kept. This
    // checks that binary bytes survive decompression whole.
    EXPECT_EQ(font.value().body, std::string("wOF2\0\1", 6));
}

// Well-formed escapes are decoded byte by byte, so three escapes form one UTF-8 character. A
// trailing %, non-hex digits or a cut-off escape are kept exactly as written.
TEST(PercentDecode, KeepsMalformedEscapes) {
    EXPECT_EQ(percent_decode("a%20b"), "a b");
    EXPECT_EQ(percent_decode("%e4%b8%ad"), "中");
    EXPECT_EQ(percent_decode("100%"), "100%");
    EXPECT_EQ(percent_decode("%zz%2"), "%zz%2");
}

}  // namespace
}  // namespace velmo
