// The HTTP scopes' URL check against curl's own parser: whatever parse_http_url accepts, curl
// reads the URL that will be sent (`normalized`) with the same scheme, host and port, and a scope
// pattern made of that host matches exactly when curl says the host is the one in the pattern.
// Input: a URL, optionally followed by "\n" and a redirect location resolved against it.
#include <curl/curl.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "platform/policy/url_pattern.h"

namespace {

struct CurlView {
    std::string scheme, host, port;
};

bool curl_view(const std::string& url, CurlView& out) {
    CURLU* handle = curl_url();
    bool ok = curl_url_set(handle, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
    auto get = [&](CURLUPart part, std::string& value, unsigned flags) {
        char* text = nullptr;
        if (curl_url_get(handle, part, &text, flags) != CURLUE_OK) return false;
        value = text;
        curl_free(text);
        return true;
    };
    ok = ok && get(CURLUPART_SCHEME, out.scheme, 0) && get(CURLUPART_HOST, out.host, 0) &&
         get(CURLUPART_PORT, out.port, CURLU_DEFAULT_PORT);
    curl_url_cleanup(handle);
    return ok;
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

void check_url(const std::string& text) {
    auto parsed = velmo::parse_http_url(text);
    if (!parsed) return;
    const velmo::ParsedUrl& url = parsed.value();
    CurlView sent;
    FUZZ_CHECK(curl_view(url.normalized, sent));
    FUZZ_CHECK(lower(sent.scheme) == url.scheme);
    FUZZ_CHECK(lower(sent.host) == url.host);
    FUZZ_CHECK(sent.port == std::to_string(url.port));
    // A pattern is matched by host and port exactly; the path glob "*" takes any path.
    const std::string authority = url.host + ":" + std::to_string(url.port);
    FUZZ_CHECK(velmo::url_matches_pattern(url, url.scheme + "://" + authority + "/*"));
    FUZZ_CHECK(!velmo::url_matches_pattern(url, url.scheme + "://x" + authority + "/*"));
    FUZZ_CHECK(velmo::url_origin(url) == url.scheme + "://" + authority);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = (curl_global_init(CURL_GLOBAL_DEFAULT), true);
    (void)ready;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t newline = input.find('\n');
    const std::string base(input.substr(0, newline));
    check_url(base);
    if (newline != std::string_view::npos) {
        auto resolved = velmo::resolve_url(base, input.substr(newline + 1));
        if (resolved) check_url(resolved.value());
    }
    return 0;
}
