/*
 * Decides which loads a window may make by comparing URLs with their fragments cut off, so a page
 * and any of its hash variants count as the same page.
 */
#include "platform/navigation_rule.h"

#include <algorithm>
#include <cctype>

namespace velmo {

namespace {

std::string_view without_fragment(std::string_view url) { return url.substr(0, url.find('#')); }

bool has_scheme(std::string_view url, std::string_view scheme) {
    // Only the URL side is lowered, so the scheme must be passed in lower case; the size test
    // requires at least one character after the scheme.
    return url.size() > scheme.size() && std::equal(scheme.begin(), scheme.end(), url.begin(), [](char s, char c) {
               return s == std::tolower(static_cast<unsigned char>(c));
           });
}

bool is_page_url(std::string_view url, std::string_view page_url) {
    return without_fragment(url) == without_fragment(page_url);
}

}  // namespace

bool is_page_reload(const NavigationRequest& request) {
    return request.reload && request.page_loaded && is_page_url(request.url, request.page_url) &&
           is_page_url(request.current_url, request.page_url);
}

bool may_navigate(const NavigationRequest& request) {
    const std::string_view url = request.url;
    // Before the page's first commit, only the window's own page may load, with any fragment.
    if (!request.page_loaded) return is_page_url(url, request.page_url);
    if (is_page_reload(request)) return true;
    // A new address with a hash, and otherwise the top page's own: the same document.
    if (request.user_gesture && url.find('#') != std::string_view::npos && !request.current_url.empty() &&
        without_fragment(url) == without_fragment(request.current_url))
        return true;
    if (has_scheme(url, "https://") || has_scheme(url, "http://")) return true;
    // Example: a script-made "about:srcdoc" frame passes, but the same URL reached through a click
    // is refused.
    return !request.user_gesture && (url == "about:blank" || url == "about:srcdoc");
}

bool may_show_top_document(std::string_view url, std::string_view page_url, bool page_loaded) {
    return !page_loaded && is_page_url(url, page_url);
}

}  // namespace velmo
