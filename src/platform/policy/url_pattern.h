#pragma once
// URL patterns of the HTTP client's scopes and the parsing both sides of a match go through, so
// that what is checked is exactly what is sent.
#include <string>
#include <string_view>

#include "platform/result.h"

namespace velmo {

// An absolute http(s) URL taken apart by the same parser the HTTP client sends with. Refuses URLs
// with user information, since "https://allowed@other" addresses `other`.
struct ParsedUrl {
    std::string scheme;  // lower case
    std::string host;    // lower case, as it will be resolved
    int port = 0;        // explicit or the scheme's default
    std::string path;    // percent-encoded, starts with "/"
    std::string normalized;  // the whole URL as the client will request it
};

Result<ParsedUrl> parse_http_url(std::string_view url);

// Resolves `location` (absolute or relative) against `base`, as a redirect does.
Result<std::string> resolve_url(std::string_view base, std::string_view location);

// "scheme://host[:port]/path" where the path may hold "*" (any run of characters). Host and port
// must match exactly; there are no wildcards in them.
bool url_matches_pattern(const ParsedUrl& url, std::string_view pattern);

// The scheme, host and port of a URL, for "did a redirect change the origin".
std::string url_origin(const ParsedUrl& url);

}  // namespace velmo
