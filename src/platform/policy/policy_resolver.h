#pragma once
// Resolves the capability in config/ against the permission catalogue into the AccessPolicy that
// the program carries. Runs at build time (tools/resolve_access_policy.cpp); also compiled into
// the core so the rules can be tested.
//
// A manifest is {"identifier", "family", "commands": [...], "default": {"permissions": [...]}}.
// Each command `c` of a manifest `m` defines the permissions "m:allow-c" and "m:deny-c" (with "_"
// written "-"), and "m:default" is the set named under "default". A reference without a ":"
// names a permission of its own manifest.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json.h"
#include "platform/policy/access_policy.h"
#include "platform/result.h"

namespace velmo {

struct PolicySources {
    std::vector<Json> platform_manifests;  // the platform's catalogue
    std::vector<Json> program_manifests;   // the program's own platform services
    Json capability;
    std::map<std::string, std::string> hosts;  // "{{name}}" in URL patterns -> host[:port]
};

struct CatalogueStats {
    size_t manifests = 0;
    size_t commands = 0;
    size_t permissions = 0;
};

struct ResolvedPolicy {
    AccessPolicy policy;
    CatalogueStats platform_catalogue;
};

Result<ResolvedPolicy> resolve_access_policy(const PolicySources& sources);

// The host (and port) of a deployment setting given as "https://host[:port]" or "host[:port]";
// anything that would widen a scope (paths, wildcards, user information, plain http) is refused.
Result<std::string> deployment_host(std::string_view setting);

// C++ source defining built_in_access_policy() for `policy`.
std::string policy_source_code(const AccessPolicy& policy);

}  // namespace velmo
