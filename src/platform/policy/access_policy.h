#pragma once
// The access policy in its resolved form: which platform commands a page may call, from which
// window, and which URLs the HTTP client may reach for it. Built at build time from config/ (see
// policy_resolver.h); read-only at run time and safe to share between threads.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/command_call.h"
#include "platform/result.h"

namespace velmo {

// One grant of one command.
struct CommandGrant {
    bool local = true;                     // pages of the embedded front end
    std::vector<std::string> remote_urls;  // glob patterns of remote pages granted instead (none here)
    std::vector<std::string> windows;      // glob patterns matched against the calling window's label
    std::vector<std::string> webviews;     // glob patterns of web-view labels (none: grants are by window)
    std::optional<int> scope;              // the URL scope, for the HTTP client's commands

    bool operator==(const CommandGrant&) const = default;
};

// URL patterns an HTTP-client command may reach: "scheme://host[:port]/path-glob".
struct UrlScope {
    std::vector<std::string> allow;
    std::vector<std::string> deny;

    bool operator==(const UrlScope&) const = default;
};

using GrantList = std::vector<const CommandGrant*>;

struct AccessPolicy {
    // Keyed by the bridge's command name, "family|name".
    std::map<std::string, std::vector<CommandGrant>, std::less<>> allowed_commands;
    std::map<std::string, std::vector<CommandGrant>, std::less<>> denied_commands;
    std::map<int, UrlScope> url_scopes;
    std::vector<UrlScope> global_scopes;

    // The grants under which `caller` may run `command`; the refusal names the command.
    Result<GrantList> grants_for(std::string_view command, const CallerInfo& caller) const;
    // The check the shell runs before every platform command.
    Result<void> check_call(const CommandCall& call) const;
    // A request URL against the scopes of the kept grants: it must match an allow pattern and no
    // deny pattern (global scopes included); the refusal names the URL.
    Result<void> check_url(const GrantList& grants, std::string_view url) const;
};

// The policy resolved from config/ when the program was built (generated source).
AccessPolicy built_in_access_policy();

}  // namespace velmo
