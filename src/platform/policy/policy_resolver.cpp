#include "platform/policy/policy_resolver.h"

#include <algorithm>
#include <set>

namespace velmo {

namespace {

struct Permission {
    std::vector<std::string> allow;       // bridge command names
    std::vector<std::string> deny;
    std::vector<std::string> references;  // a set: fully qualified permission identifiers
};

struct Expanded {
    std::vector<std::string> allow;
    std::vector<std::string> deny;
};

class Catalogue {
public:
    Result<void> add_manifest(const Json& manifest, CatalogueStats* stats) {
        if (!manifest.is_object() || !manifest.contains("identifier") || !manifest["identifier"].is_string())
            return make_error("a permission manifest needs an identifier");
        const std::string id = manifest["identifier"];
        if (!m_manifests.insert(id).second) return make_error("permission manifest " + id + " is defined twice");
        const Json commands = manifest.value("commands", Json::array());
        if (!commands.is_array()) return make_error(id + ": commands must be a list");
        const std::string family = manifest.value("family", "");
        if (!commands.empty() && family.empty()) return make_error(id + ": a manifest with commands needs a family");
        std::set<std::string> seen;
        for (const auto& command : commands) {
            if (!command.is_string() || command.get<std::string>().empty()) return make_error(id + ": bad command name");
            const std::string name = command;
            if (!seen.insert(name).second) return make_error(id + ": command " + name + " is listed twice");
            if (name.find('|') != std::string::npos) return make_error(id + ": command names hold no '|'");
            std::string kebab = name;
            std::replace(kebab.begin(), kebab.end(), '_', '-');
            const std::string bridge = family + "|" + name;
            if (!m_commands.insert(bridge).second) return make_error("command " + bridge + " is defined twice");
            m_permissions[id + ":allow-" + kebab].allow.push_back(bridge);
            m_permissions[id + ":deny-" + kebab].deny.push_back(bridge);
        }
        if (manifest.contains("default")) {
            const Json& set = manifest["default"];
            if (!set.is_object() || !set.contains("permissions") || !set["permissions"].is_array())
                return make_error(id + ": the default set needs a list of permissions");
            Permission permission;
            for (const auto& reference : set["permissions"]) {
                if (!reference.is_string()) return make_error(id + ": bad permission reference in the default set");
                permission.references.push_back(qualify(id, reference.get<std::string>()));
            }
            m_permissions[id + ":default"] = std::move(permission);
        }
        if (stats) {
            stats->manifests += 1;
            stats->commands += commands.size();
            stats->permissions += 2 * commands.size();
        }
        return {};
    }

    Result<Expanded> expand(const std::string& id) const {
        Expanded out;
        std::vector<std::string> stack;
        if (auto result = expand_into(id, out, stack); !result) return result.error();
        return out;
    }

private:
    static std::string qualify(const std::string& manifest, const std::string& reference) {
        return reference.find(':') == std::string::npos ? manifest + ":" + reference : reference;
    }

    Result<void> expand_into(const std::string& id, Expanded& out, std::vector<std::string>& stack) const {
        auto it = m_permissions.find(id);
        if (it == m_permissions.end()) return make_error("unknown permission " + id);
        if (std::find(stack.begin(), stack.end(), id) != stack.end())
            return make_error("permission " + id + " includes itself");
        stack.push_back(id);
        out.allow.insert(out.allow.end(), it->second.allow.begin(), it->second.allow.end());
        out.deny.insert(out.deny.end(), it->second.deny.begin(), it->second.deny.end());
        for (const auto& reference : it->second.references)
            if (auto result = expand_into(reference, out, stack); !result) return result;
        stack.pop_back();
        return {};
    }

    std::set<std::string> m_manifests;
    std::set<std::string> m_commands;
    std::map<std::string, Permission> m_permissions;
};

Result<std::string> substitute(std::string_view pattern, const std::map<std::string, std::string>& hosts) {
    std::string out;
    size_t at = 0;
    while (at < pattern.size()) {
        size_t open = pattern.find("{{", at);
        if (open == std::string_view::npos) {
            out.append(pattern.substr(at));
            break;
        }
        size_t close = pattern.find("}}", open);
        if (close == std::string_view::npos) return make_error("unclosed placeholder in " + std::string(pattern));
        out.append(pattern.substr(at, open - at));
        std::string name(pattern.substr(open + 2, close - open - 2));
        auto host = hosts.find(name);
        if (host == hosts.end()) return make_error("unknown placeholder {{" + name + "}} in " + std::string(pattern));
        out.append(host->second);
        at = close + 2;
    }
    return out;
}

Result<std::vector<std::string>> url_list(const Json& entry, const char* key, const std::map<std::string, std::string>& hosts) {
    std::vector<std::string> urls;
    if (!entry.contains(key)) return urls;
    if (!entry[key].is_array()) return make_error(std::string(key) + " must be a list of {\"url\": …}");
    for (const auto& item : entry[key]) {
        if (!item.is_object() || !item.contains("url") || !item["url"].is_string())
            return make_error(std::string(key) + " entries need a \"url\"");
        auto url = substitute(item["url"].get<std::string>(), hosts);
        if (!url) return url.error();
        urls.push_back(url.value());
    }
    return urls;
}

Result<std::vector<std::string>> string_list(const Json& value, const char* what) {
    std::vector<std::string> out;
    if (value.is_null()) return out;
    if (!value.is_array()) return make_error(std::string(what) + " must be a list of texts");
    for (const auto& item : value) {
        if (!item.is_string()) return make_error(std::string(what) + " must be a list of texts");
        out.push_back(item);
    }
    return out;
}

std::string cpp_string(const std::string& text) { return Json(text).dump(); }

std::string cpp_strings(const std::vector<std::string>& texts) {
    std::string out = "{";
    for (size_t i = 0; i < texts.size(); ++i) out += (i ? ", " : "") + cpp_string(texts[i]);
    return out + "}";
}

}  // namespace

Result<std::string> deployment_host(std::string_view setting) {
    std::string_view host = setting;
    if (host.starts_with("https://")) host.remove_prefix(8);
    else if (host.find("://") != std::string_view::npos)
        return make_error("deployment host " + std::string(setting) + " must be an https origin");
    if (host.ends_with("/")) host.remove_suffix(1);
    bool plain = !host.empty() && std::all_of(host.begin(), host.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
    });
    if (!plain) return make_error("deployment host " + std::string(setting) + " is not a plain host[:port]");
    return std::string(host);
}

Result<ResolvedPolicy> resolve_access_policy(const PolicySources& sources) {
    Catalogue catalogue;
    ResolvedPolicy resolved;
    for (const auto& manifest : sources.platform_manifests)
        if (auto added = catalogue.add_manifest(manifest, &resolved.platform_catalogue); !added) return added.error();
    for (const auto& manifest : sources.program_manifests)
        if (auto added = catalogue.add_manifest(manifest, nullptr); !added) return added.error();

    const Json& capability = sources.capability;
    if (!capability.is_object()) return make_error("the capability must be an object");
    auto windows = string_list(capability.value("windows", Json()), "windows");
    if (!windows) return windows.error();
    auto webviews = string_list(capability.value("webviews", Json()), "webviews");
    if (!webviews) return webviews.error();
    auto remote = string_list(capability.contains("remote") ? capability["remote"].value("urls", Json()) : Json(), "remote urls");
    if (!remote) return remote.error();
    const bool local = capability.value("local", true);
    if (windows.value().empty() && webviews.value().empty()) return make_error("the capability names no window");
    if (!capability.contains("permissions") || !capability["permissions"].is_array())
        return make_error("the capability needs a list of permissions");

    AccessPolicy& policy = resolved.policy;
    int next_scope = 1;
    for (const auto& entry : capability["permissions"]) {
        std::string id;
        std::vector<std::string> allow_urls, deny_urls;
        if (entry.is_string()) {
            id = entry;
        } else if (entry.is_object() && entry.contains("identifier") && entry["identifier"].is_string()) {
            id = entry["identifier"];
            auto allow = url_list(entry, "allow", sources.hosts);
            if (!allow) return allow.error();
            auto deny = url_list(entry, "deny", sources.hosts);
            if (!deny) return deny.error();
            allow_urls = allow.value();
            deny_urls = deny.value();
        } else {
            return make_error("a capability permission is a text or {\"identifier\", \"allow\", \"deny\"}");
        }
        auto expanded = catalogue.expand(id);
        if (!expanded) return expanded.error();
        const bool scoped = !allow_urls.empty() || !deny_urls.empty();
        for (const auto& command : expanded.value().allow) {
            CommandGrant grant{local, remote.value(), windows.value(), webviews.value(), std::nullopt};
            if (scoped) {
                grant.scope = next_scope;
                policy.url_scopes[next_scope++] = UrlScope{allow_urls, deny_urls};
            }
            policy.allowed_commands[command].push_back(std::move(grant));
        }
        for (const auto& command : expanded.value().deny)
            policy.denied_commands[command].push_back(CommandGrant{local, remote.value(), windows.value(), webviews.value(), std::nullopt});
    }
    return resolved;
}

std::string policy_source_code(const AccessPolicy& policy) {
    std::string out =
        "// Generated from config/ by resolve_access_policy. Do not edit.\n"
        "#include \"platform/policy/access_policy.h\"\n\n"
        "namespace velmo {\n\n"
        "AccessPolicy built_in_access_policy() {\n"
        "    AccessPolicy policy;\n";
    auto emit_grants = [&](const char* map, const std::string& command, const std::vector<CommandGrant>& grants) {
        out += "    policy." + std::string(map) + "[" + cpp_string(command) + "] = {";
        for (size_t i = 0; i < grants.size(); ++i) {
            const CommandGrant& g = grants[i];
            out += std::string(i ? ", " : "") + "CommandGrant{" + (g.local ? "true" : "false") + ", " + cpp_strings(g.remote_urls) +
                   ", " + cpp_strings(g.windows) + ", " + cpp_strings(g.webviews) + ", " +
                   (g.scope ? "std::optional<int>(" + std::to_string(*g.scope) + ")" : std::string("std::nullopt")) + "}";
        }
        out += "};\n";
    };
    for (const auto& [command, grants] : policy.allowed_commands) emit_grants("allowed_commands", command, grants);
    for (const auto& [command, grants] : policy.denied_commands) emit_grants("denied_commands", command, grants);
    for (const auto& [id, scope] : policy.url_scopes)
        out += "    policy.url_scopes[" + std::to_string(id) + "] = UrlScope{" + cpp_strings(scope.allow) + ", " +
               cpp_strings(scope.deny) + "};\n";
    for (const auto& scope : policy.global_scopes)
        out += "    policy.global_scopes.push_back(UrlScope{" + cpp_strings(scope.allow) + ", " + cpp_strings(scope.deny) + "});\n";
    out += "    return policy;\n}\n\n}  // namespace velmo\n";
    return out;
}

}  // namespace velmo
