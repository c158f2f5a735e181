/*
 * Answers whether a caller may run a command, and whether a request may go to a URL under the
 * grants it holds. Globs go through fnmatch without flags, so `*` also matches across `/`.
 */
#include "platform/policy/access_policy.h"

#include <fnmatch.h>

#include <algorithm>

#include "platform/policy/url_pattern.h"

namespace velmo {

namespace {

bool any_glob(const std::vector<std::string>& patterns, const std::string& text) {
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const std::string& pattern) { return ::fnmatch(pattern.c_str(), text.c_str(), 0) == 0; });
}

bool grant_applies(const CommandGrant& grant, const CallerInfo& caller) {
    // A local page is judged by the grant's `local` flag alone, a remote page by its URL against
    // the remote patterns. The window glob must match as well.
    bool origin = caller.local_origin ? grant.local : any_glob(grant.remote_urls, caller.page_url);
    return origin && any_glob(grant.windows, caller.window_label);
}

}  // namespace

Result<GrantList> AccessPolicy::grants_for(std::string_view command, const CallerInfo& caller) const {
    const std::string name(command);
    // Denial is checked first and wins: one applicable denied grant refuses the call whatever is
    // allowed.
    if (auto denied = denied_commands.find(command); denied != denied_commands.end())
        for (const auto& grant : denied->second)
            if (grant_applies(grant, caller)) return make_error("command " + name + " is denied by the access policy");

    auto allowed = allowed_commands.find(command);
    if (allowed == allowed_commands.end()) return make_error("command " + name + " is not allowed by the access policy");
    // These pointers point into `allowed_commands`, so the list is valid only while this policy
    // lives unchanged.
    GrantList kept;
    bool origin_matched = false;
    for (const auto& grant : allowed->second) {
        origin_matched = origin_matched || (caller.local_origin ? grant.local : any_glob(grant.remote_urls, caller.page_url));
        if (grant_applies(grant, caller)) kept.push_back(&grant);
    }
    if (!kept.empty()) return kept;
    // The refusal tells why: either no grant fits the page's origin, or some do but none names
    // this window.
    if (!origin_matched) return make_error("command " + name + " is not allowed for this page");
    return make_error("command " + name + " is not allowed in window " + caller.window_label);
}

Result<void> AccessPolicy::check_call(const CommandCall& call) const {
    auto grants = grants_for(call.name, call.caller);
    if (!grants) return grants.error();
    return {};
}

Result<void> AccessPolicy::check_url(const GrantList& grants, std::string_view url) const {
    auto refused = [&] { return make_error("url " + std::string(url) + " is not allowed by the access policy"); };
    auto parsed = parse_http_url(url);
    if (!parsed) return refused();
    auto matches = [&](const std::vector<std::string>& patterns) {
        return std::any_of(patterns.begin(), patterns.end(),
                           [&](const std::string& pattern) { return url_matches_pattern(parsed.value(), pattern); });
    };
    bool allowed = false;
    // A deny match in any scope refuses at once, even after an earlier allow. A global allow of a
    // whole host is overridden by a grant scope's deny of one path under it.
    for (const auto& scope : global_scopes) {
        if (matches(scope.deny)) return refused();
        allowed = allowed || matches(scope.allow);
    }
    for (const CommandGrant* grant : grants) {
        // A grant without a scope, or naming one absent from `url_scopes`, adds nothing.
        if (!grant->scope) continue;
        auto scope = url_scopes.find(*grant->scope);
        if (scope == url_scopes.end()) continue;
        if (matches(scope->second.deny)) return refused();
        allowed = allowed || matches(scope->second.allow);
    }
    if (!allowed) return refused();
    return {};
}

}  // namespace velmo
