/*
 * These tests check which URLs the built-in access policy lets the convert-panel page fetch. Each
 * case has the configured service and file hosts substituted for placeholders. Further tests check
 * URL parsing, percent-escaped hosts, pattern matching and redirect target resolution directly.
 */
#include <gtest/gtest.h>

#include "app_config.h"
#include "platform/policy/access_policy.h"
#include "platform/policy/policy_resolver.h"
#include "platform/policy/url_pattern.h"

namespace velmo {
namespace {

// deployment_host turns a configured setting into the host the policy uses; value() expects the
// setting to be valid.
std::string host(std::string_view setting) { return deployment_host(setting).value(); }

std::string fill(std::string text) {
    const std::pair<std::string, std::string> names[] = {
        {"{service}", host(config::service_origin)}, {"{file1}", host(config::file_host_1)}, {"{file2}", host(config::file_host_2)}};
    for (const auto& [name, value] : names)
        for (size_t at; (at = text.find(name)) != std::string::npos;) text.replace(at, name.size(), value);
    return text;
}

struct ScopeCase {
    const char* url;
    bool allowed;
};

class HttpScope : public ::testing::TestWithParam<ScopeCase> {};

TEST_P(HttpScope, OnlyTheServiceAndItsFileHostsOverHttps) {
    const AccessPolicy policy = built_in_access_policy();
    // Asks for the grants of a convert-panel page loaded from the app's own index.html.
    CallerInfo caller{"convert-panel", "velmo://localhost/index.html", true};
    auto grants = policy.grants_for("http|fetch", caller);
    ASSERT_TRUE(grants.ok());
    const std::string url = fill(GetParam().url);
    auto result = policy.check_url(grants.value(), url);
    EXPECT_EQ(result.ok(), GetParam().allowed) << url;
    // A refused URL must give exactly this error text, the same text the client tests search for.
    if (!result.ok()) EXPECT_EQ(result.error().text, "url " + url + " is not allowed by the access policy");
}

// Allowed cases include an upper-case scheme, dot segments, and a query or fragment. Refused cases
// include http, other hosts or host suffixes, any user information, backslash or escaped-slash
// tricks, an explicit :443, other schemes, scheme-relative and relative URLs, the empty string,
// spaces and CRLF.
INSTANTIATE_TEST_SUITE_P(
    Urls, HttpScope,
    ::testing::Values(ScopeCase{"https://{service}/v11/log", true}, ScopeCase{"https://{file1}/files/a.docx", true},
                      ScopeCase{"https://{file2}/x?y=1#z", true}, ScopeCase{"https://{service}", true},
                      ScopeCase{"HTTPS://{service}/Upper", true}, ScopeCase{"https://{service}/a/../b", true},
                      ScopeCase{"http://{service}/v11/log", false}, ScopeCase{"http://{file1}/files/a.docx", false},
                      ScopeCase{"https://127.0.0.9:47443/", false}, ScopeCase{"https://{service}.evil.com/", false},
                      ScopeCase{"https://evil.com/{service}/", false}, ScopeCase{"https://{service}@evil.com/", false},
                      ScopeCase{"https://user@{service}/", false}, ScopeCase{"https://user:pw@{service}/", false},
                      ScopeCase{"https://{service}\\@evil.com/", false}, ScopeCase{"https://{service}%2f@evil.com/", false},
                      ScopeCase{"https://{service}:443/", false}, ScopeCase{"ftp://{service}/", false},
                      ScopeCase{"//{service}/", false}, ScopeCase{"/v11/log", false}, ScopeCase{"", false},
                      ScopeCase{"https://{service}/a b", false}, ScopeCase{"https://{service}/\r\nHost: evil.com", false}));

TEST(UrlPattern, MatchesSchemeHostPortExactlyAndThePathAsAGlob) {
    auto url = [](const char* text) { return parse_http_url(text).value(); };
    EXPECT_TRUE(url_matches_pattern(url("https://a.example/docs/x.pdf"), "https://a.example/docs/*"));
    EXPECT_FALSE(url_matches_pattern(url("https://a.example/other"), "https://a.example/docs/*"));
    // An explicit :443 equals the https default port that the pattern omits, while any other port
    // is refused.
    EXPECT_TRUE(url_matches_pattern(url("https://a.example:443/"), "https://a.example/*"));
    EXPECT_FALSE(url_matches_pattern(url("https://a.example:8443/"), "https://a.example/*"));
    EXPECT_FALSE(url_matches_pattern(url("https://b.a.example/"), "https://a.example/*"));
    EXPECT_TRUE(url_matches_pattern(url("https://A.Example/"), "https://a.example/*"));
}

TEST(UrlPattern, PercentEscapedHostsAreCheckedAsTheHostCurlContacts) {
    // curl decodes the escapes and sends the decoded host, so that is the host the scope sees.
    auto parsed = parse_http_url("https://sh%61re.Example:8443/a%20b");
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(parsed.value().host, "share.example");
    // The decoded host keeps its original case in the normalized URL, and path escapes stay
    // encoded.
    EXPECT_EQ(parsed.value().normalized, "https://share.Example:8443/a%20b");
    EXPECT_TRUE(url_matches_pattern(parsed.value(), "https://share.example:8443/*"));
    // Patterns are compared with the decoded host, so the escaped spelling no longer matches.
    EXPECT_FALSE(url_matches_pattern(parsed.value(), "https://sh%61re.example:8443/*"));
    // Escapes that decode to a separator or to nothing plain are refused.
    EXPECT_FALSE(parse_http_url("https://share.example%2fevil.example/").ok());
    EXPECT_FALSE(parse_http_url("https://a%00b/").ok());
    EXPECT_FALSE(parse_http_url("https://%C3%A4.example/").ok());
    // "7%31" decodes to "71", which curl reads as 0.0.0.71 when the URL is sent: refused rather
    // than checked as one host and sent to another.
    EXPECT_FALSE(parse_http_url("http://7%31:44/").ok());
    EXPECT_FALSE(parse_http_url("https://0x7f.%31/").ok());
}

TEST(UrlPattern, ResolvesRedirectTargets) {
    // A path starting with "/" replaces the whole path, and a bare name replaces the last segment.
    EXPECT_EQ(resolve_url("https://a.example/x/y", "/z").value(), "https://a.example/z");
    EXPECT_EQ(resolve_url("https://a.example/x/y", "w").value(), "https://a.example/x/w");
    EXPECT_EQ(resolve_url("https://a.example/x", "https://b.example/").value(), "https://b.example/");
    // A scheme-relative target keeps the base URL's scheme.
    EXPECT_EQ(resolve_url("https://a.example/x", "//b.example/p").value(), "https://b.example/p");
}

}  // namespace
}  // namespace velmo
