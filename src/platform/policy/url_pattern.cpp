#include "platform/policy/url_pattern.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <memory>

namespace velmo {

namespace {

struct UrlHandleDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlHandleDeleter>;

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

bool get_part(CURLU* url, CURLUPart part, std::string& out, unsigned flags = 0) {
    char* value = nullptr;
    if (curl_url_get(url, part, &value, flags) != CURLUE_OK) return false;
    out = value;
    curl_free(value);
    return true;
}

int default_port(std::string_view scheme) { return scheme == "https" ? 443 : scheme == "http" ? 80 : 0; }

// Host names and IPv4 addresses in plain ASCII, or a bracketed IPv6 address; anything else
// (non-ASCII, international names) is refused rather than interpreted. curl has already decoded
// percent escapes here ("sh%61re.example" is "share.example") and writes the decoded host into
// the URL it sends, so the scope check sees the host that will be contacted; an escape that
// decodes to anything but such a host is refused by this test, by curl itself, or by the second
// reading in parse_http_url.
bool plain_host(std::string_view host) {
    if (host.empty()) return false;
    if (host.front() == '[')
        return host.back() == ']' && std::all_of(host.begin() + 1, host.end() - 1, [](unsigned char c) {
                   return std::isxdigit(c) || c == ':' || c == '.';
               });
    return std::all_of(host.begin(), host.end(), [](unsigned char c) { return std::isalnum(c) || c == '.' || c == '-'; });
}

bool glob_match(std::string_view pattern, std::string_view text) {
    // Iterative '*' matching with backtracking to the last star.
    size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace

namespace {

Result<ParsedUrl> parse_once(std::string_view text) {
    auto refuse = [&](const char* why) { return make_error("invalid URL " + std::string(text) + ": " + why); };
    if (text.find_first_of(std::string_view("\0\r\n\t ", 5)) != std::string_view::npos) return refuse("contains spaces or control characters");
    UrlHandle url(curl_url());
    if (!url) return refuse("out of memory");
    if (curl_url_set(url.get(), CURLUPART_URL, std::string(text).c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return refuse("not an absolute URL");
    ParsedUrl parsed;
    std::string ignored, port;
    if (!get_part(url.get(), CURLUPART_SCHEME, parsed.scheme)) return refuse("no scheme");
    parsed.scheme = lower(parsed.scheme);
    if (parsed.scheme != "http" && parsed.scheme != "https") return refuse("not an http or https URL");
    if (get_part(url.get(), CURLUPART_USER, ignored) || get_part(url.get(), CURLUPART_PASSWORD, ignored))
        return refuse("user information is not allowed");
    if (!get_part(url.get(), CURLUPART_HOST, parsed.host)) return refuse("no host");
    parsed.host = lower(parsed.host);
    if (!plain_host(parsed.host)) return refuse("unsupported host");
    if (get_part(url.get(), CURLUPART_PORT, port)) {
        auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), parsed.port);
        if (error != std::errc() || end != port.data() + port.size()) return refuse("bad port");
    } else {
        parsed.port = default_port(parsed.scheme);
    }
    if (!get_part(url.get(), CURLUPART_PATH, parsed.path)) parsed.path = "/";
    if (!get_part(url.get(), CURLUPART_URL, parsed.normalized)) return refuse("cannot be written back");
    return parsed;
}

}  // namespace

Result<ParsedUrl> parse_http_url(std::string_view text) {
    auto parsed = parse_once(text);
    if (!parsed) return parsed;
    // What is sent is read once more: a decoded escape can leave a host that curl reads
    // differently the next time ("7%31" decodes to "71", which then reads as 0.0.0.71). Such a
    // URL is refused, so the host checked is always the host contacted.
    auto sent = parse_once(parsed.value().normalized);
    if (!sent || sent.value().host != parsed.value().host || sent.value().port != parsed.value().port)
        return make_error("invalid URL " + std::string(text) + ": its host reads differently once written back");
    return parsed;
}

Result<std::string> resolve_url(std::string_view base, std::string_view location) {
    UrlHandle url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, std::string(base).c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return make_error("invalid URL " + std::string(base));
    if (curl_url_set(url.get(), CURLUPART_URL, std::string(location).c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return make_error("invalid redirect target " + std::string(location));
    std::string resolved;
    if (!get_part(url.get(), CURLUPART_URL, resolved)) return make_error("invalid redirect target " + std::string(location));
    return resolved;
}

bool url_matches_pattern(const ParsedUrl& url, std::string_view pattern) {
    size_t scheme_end = pattern.find("://");
    if (scheme_end == std::string_view::npos) return false;
    std::string scheme = lower(std::string(pattern.substr(0, scheme_end)));
    std::string_view rest = pattern.substr(scheme_end + 3);
    size_t path_start = rest.find('/');
    std::string_view authority = rest.substr(0, path_start);
    std::string_view path = path_start == std::string_view::npos ? std::string_view("/") : rest.substr(path_start);

    std::string host;
    int port = default_port(scheme);
    size_t colon = authority.rfind(':');
    if (colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
        host = lower(std::string(authority.substr(0, colon)));
        std::string_view digits = authority.substr(colon + 1);
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
        if (error != std::errc() || end != digits.data() + digits.size()) return false;
    } else {
        host = lower(std::string(authority));
    }
    return scheme == url.scheme && host == url.host && port == url.port && glob_match(path, url.path);
}

std::string url_origin(const ParsedUrl& url) { return url.scheme + "://" + url.host + ":" + std::to_string(url.port); }

}  // namespace velmo
