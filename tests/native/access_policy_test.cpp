/*
 * Tests the built-in access policy that decides which platform commands a page may call. They
 * count the allowed commands per family, check that every grant is for local pages in six named
 * windows with URL scopes only on the five http commands, and require the built-in policy to equal
 * what resolve_access_policy builds from the config folder and the deployment hosts. A
 * parameterised table then checks single calls by command, window and page kind. The last tests
 * make the resolver refuse broken catalogues and make deployment_host refuse settings that could
 * widen a scope.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app_config.h"
#include "policy_call_helpers.h"
#include "platform/core_commands.h"
#include "platform/net/http_commands.h"
#include "platform/opener/opener_commands.h"
#include "platform/policy/policy_resolver.h"
#include "platform/secret/keyring_commands.h"
#include "platform/store/store_commands.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

using testing::read_json_folder;

// Builds the resolver's inputs from the JSON files under VELMO_POLICY_CONFIG_DIR: platform
// manifests, program manifests and the one capability file, with the given hosts passed through
// unchanged.
PolicySources config_sources(std::map<std::string, std::string> hosts) {
    const fs::path config = VELMO_POLICY_CONFIG_DIR;
    PolicySources sources;
    sources.platform_manifests = read_json_folder(config / "permissions");
    sources.program_manifests = read_json_folder(config / "program-permissions");
    auto capabilities = read_json_folder(config / "capabilities");
    // Exactly one capability file must exist. If the folder is empty, at(0) throws and the test
    // fails instead of reading past the end.
    EXPECT_EQ(capabilities.size(), 1u);
    sources.capability = capabilities.at(0);
    sources.hosts = std::move(hosts);
    return sources;
}

// The setting is assumed to be accepted, because value() is taken without a check. The last test
// shows which forms deployment_host accepts.
std::string host_of(std::string_view setting) { return deployment_host(setting).value(); }

// These are the three host names the permission files can refer to, filled from the app config.
// BuiltInPolicyIsTheResolvedCatalogue compares the resolution against the built-in policy using
// exactly these hosts.
std::map<std::string, std::string> built_hosts() {
    return {{"service_host", host_of(config::service_origin)},
            {"file_host_1", host_of(config::file_host_1)},
            {"file_host_2", host_of(config::file_host_2)}};
}

// The list is kept in sorted order and compared with EXPECT_EQ against each grant's window list,
// so the policy must list the windows in this same order.
const std::vector<std::string> six_windows = {"account", "convert-panel", "float-notify", "login", "main", "templates"};

// The families come to 130 commands: the 127 platform ones plus 3 keyring commands for the
// credential store.
TEST(AccessPolicy, AllowsThe127CommandsByFamilyPlusTheCredentialStore) {
    const AccessPolicy policy = built_in_access_policy();
    std::map<std::string, size_t> families;
    // The family is the text before '|'. A name with no '|' counts under its whole name, because
    // find returns npos and substr then takes everything.
    for (const auto& [command, grants] : policy.allowed_commands) families[command.substr(0, command.find('|'))] += 1;
    const std::map<std::string, size_t> expected = {
        {"window", 36}, {"event", 4}, {"http", 5}, {"store", 14}, {"opener", 1}, {"application", 8}, {"autostart", 3},
        {"updater", 4}, {"image", 5}, {"menu", 22}, {"path", 8}, {"resources", 1}, {"tray", 12}, {"webview", 4},
        {"keyring", 3}};
    EXPECT_EQ(families, expected);
    size_t platform = 0;
    // Keyring is left out of this sum, so 36+4+5+14+1+8+3+4+5+22+8+1+12+4 must total 127.
    for (const auto& [family, count] : families) platform += family == "keyring" ? 0 : count;
    EXPECT_EQ(platform, 127u);
    EXPECT_TRUE(policy.denied_commands.empty());
    EXPECT_TRUE(policy.global_scopes.empty());
}

TEST(AccessPolicy, GrantsAreLocalToTheSixWindowsAndScopedOnlyForTheHttpClient) {
    const AccessPolicy policy = built_in_access_policy();
    const std::vector<std::string> http = {"http|fetch", "http|fetch_cancel", "http|fetch_send", "http|fetch_read_body",
                                           "http|fetch_cancel_body"};
    for (const auto& [command, grants] : policy.allowed_commands) {
        // Only event|emit and event|listen carry two grants, and those two must be identical.
        // Every other command carries exactly one grant.
        const bool twice = command == "event|emit" || command == "event|listen";
        ASSERT_EQ(grants.size(), twice ? 2u : 1u) << command;
        if (twice) EXPECT_EQ(grants[0], grants[1]) << command;
        for (const auto& grant : grants) {
            EXPECT_TRUE(grant.local) << command;
            EXPECT_TRUE(grant.remote_urls.empty()) << command;
            EXPECT_EQ(grant.windows, six_windows) << command;
            EXPECT_TRUE(grant.webviews.empty()) << command;
            // The index is the command's position in the http list, or 5 when it is absent, since
            // end minus begin is the size. For example, http|fetch_send is at index 2 and must
            // carry scope 3.
            auto http_index = std::find(http.begin(), http.end(), command) - http.begin();
            if (http_index < 5) {
                EXPECT_EQ(grant.scope, std::optional<int>(int(http_index) + 1)) << command;
            } else {
                EXPECT_EQ(grant.scope, std::nullopt) << command;
            }
        }
    }
    // Each of the three deployment hosts is allowed over https with any path. All five scopes must
    // hold this same list, with the second list empty.
    const std::vector<std::string> allow = {"https://" + host_of(config::service_origin) + "/*",
                                            "https://" + host_of(config::file_host_1) + "/*",
                                            "https://" + host_of(config::file_host_2) + "/*"};
    ASSERT_EQ(policy.url_scopes.size(), 5u);
    for (int id = 1; id <= 5; ++id) EXPECT_EQ(policy.url_scopes.at(id), (UrlScope{allow, {}})) << id;
}

// The resolved catalogue is pinned at 15 manifests, 194 commands and 388 permissions. Its allowed
// commands and URL scopes must equal the built-in ones, so the built-in policy cannot drift from
// the config files.
TEST(AccessPolicy, BuiltInPolicyIsTheResolvedCatalogue) {
    auto resolved = resolve_access_policy(config_sources(built_hosts()));
    ASSERT_TRUE(resolved.ok()) << resolved.error().text;
    const CatalogueStats& stats = resolved.value().platform_catalogue;
    EXPECT_EQ(stats.manifests, 15u);
    EXPECT_EQ(stats.commands, 194u);
    EXPECT_EQ(stats.permissions, 388u);
    const AccessPolicy built = built_in_access_policy();
    EXPECT_EQ(resolved.value().policy.allowed_commands, built.allowed_commands);
    EXPECT_EQ(resolved.value().policy.url_scopes, built.url_scopes);
}

// local picks the page origin and the caller's local flag. refusal is the reason text that the
// error must contain when the call is refused.
struct CallCase {
    const char* command;
    const char* window;
    bool local;
    bool allowed;
    const char* refusal;  // part of the error text
};

class AccessCheck : public ::testing::TestWithParam<CallCase> {};

TEST_P(AccessCheck, DecidesByCommandWindowAndPage) {
    const auto& c = GetParam();
    const AccessPolicy policy = built_in_access_policy();
    CallerInfo caller{c.window, c.local ? "velmo://localhost/index.html" : "https://127.0.0.1:47443/login", c.local};
    CommandCall call{c.command, Json::object(), {}, caller, ReplyChannel(Json(1), nullptr)};
    auto result = policy.check_call(call);
    EXPECT_EQ(result.ok(), c.allowed);
    if (!c.allowed) {
        // A refusal must name both the command and the reason, so the page can tell which call
        // failed and why.
        EXPECT_NE(result.error().text.find(c.command), std::string::npos) << result.error().text;
        EXPECT_NE(result.error().text.find(c.refusal), std::string::npos) << result.error().text;
    }
}

// Allowed commands pass from any of the six windows. Commands outside the allowed set are refused
// by the policy. Unknown windows are refused by name; convert-panel-2 shows that window names
// match exactly, not by prefix. A non-local page is refused even for a command that is allowed.
INSTANTIATE_TEST_SUITE_P(
    Calls, AccessCheck,
    ::testing::Values(CallCase{"window|hide", "convert-panel", true, true, ""},
                      CallCase{"window|hide", "float-notify", true, true, ""},
                      CallCase{"window|start_dragging", "float-notify", true, true, ""},
                      CallCase{"event|emit", "convert-panel", true, true, ""},
                      CallCase{"keyring|get", "convert-panel", true, true, ""},
                      CallCase{"updater|check", "convert-panel", true, true, ""},
                      CallCase{"window|set_size", "convert-panel", true, false, "not allowed by the access policy"},
                      CallCase{"window|set_focus", "float-notify", true, false, "not allowed by the access policy"},
                      CallCase{"opener|open_path", "convert-panel", true, false, "not allowed by the access policy"},
                      CallCase{"shell|execute", "convert-panel", true, false, "not allowed by the access policy"},
                      CallCase{"window|hide", "settings", true, false, "window settings"},
                      CallCase{"window|hide", "convert-panel-2", true, false, "window convert-panel-2"},
                      CallCase{"store|load", "convert-panel", false, false, "not allowed for this page"},
                      CallCase{"event|listen", "float-notify", false, false, "not allowed for this page"}));

// open_path here is a different name from opener|open_path, which the table above refuses. These
// own commands never reach the policy check.
TEST(AccessPolicy, OwnCommandsAreNeverPlatformCommands) {
    // The bridge consults the policy for platform commands only.
    for (const char* name : {"get_latest_clipboard", "open_convert_panel", "hide_convert_panel", "set_ai_share_hosts",
                             "set_app_settings", "is_autostart_enabled", "set_autostart_enabled", "select_download_dir",
                             "save_downloaded_file", "open_path", "reveal_path", "read_clipboard_text", "get_app_version",
                             "get_pending_update", "install_update"})
        EXPECT_FALSE(is_platform_command(name)) << name;
}

TEST(AccessPolicy, EveryAllowedCommandOfTheImplementedFamiliesHasAHandler) {
    auto policy = std::make_shared<const AccessPolicy>(built_in_access_policy());
    PlatformCommands commands;
    register_core_platform_commands(commands);
    auto client = HttpClient::create({.spawn = [](std::function<void()> task) { std::thread(std::move(task)).detach(); }});
    ASSERT_TRUE(client.ok());
    register_http_commands(commands, client.value(), policy);
    register_store_commands(commands, std::make_shared<StoreCollection>("/nonexistent", nullptr));
    register_opener_commands(commands, nullptr, nullptr);
    register_keyring_commands(commands, std::make_shared<CredentialStore>("test"), nullptr);
    for (const auto& [command, grants] : policy->allowed_commands) {
        const std::string family = command.substr(0, command.find('|'));
        if (family == "window" || family == "event" || family == "http" || family == "store" || family == "opener" ||
            family == "keyring")
            EXPECT_NE(commands.find(command), nullptr) << command;
    }
}

// The demo manifest has commands a and b, and its default grants only allow-a. Adding demo:deny-b
// to the capability puts b among the denied commands and leaves it out of the allowed ones.
TEST(PolicyResolver, RefusesBrokenCatalogues) {
    const Json manifest = {{"identifier", "demo"}, {"family", "demo"}, {"commands", {"a", "b"}},
                           {"default", {{"permissions", {"allow-a"}}}}};
    auto resolve = [&](Json capability_permissions, std::vector<Json> extra = {}) {
        PolicySources sources;
        sources.platform_manifests = {manifest};
        for (auto& m : extra) sources.platform_manifests.push_back(m);
        sources.capability = {{"windows", {"main"}}, {"permissions", capability_permissions}};
        return resolve_access_policy(sources);
    };
    auto ok = resolve({"demo:default", "demo:deny-b"});
    ASSERT_TRUE(ok.ok()) << ok.error().text;
    EXPECT_EQ(ok.value().policy.allowed_commands.count("demo|a"), 1u);
    EXPECT_EQ(ok.value().policy.allowed_commands.count("demo|b"), 0u);
    EXPECT_EQ(ok.value().policy.denied_commands.count("demo|b"), 1u);

    struct Broken {
        Json permissions;
        std::vector<Json> extra;
        const char* error;
    };
    // Each broken case must fail, and the error text must contain the given phrase. The cases are
    // an unknown permission in a known family, an unknown family, a default that includes itself,
    // the same manifest given twice, and an inline URL whose placeholder has no host, since hosts
    // is left empty here.
    const Broken broken[] = {
        {{"demo:allow-c"}, {}, "unknown permission demo:allow-c"},
        {{"other:default"}, {}, "unknown permission other:default"},
        {{"loop:default"}, {{{"identifier", "loop"}, {"default", {{"permissions", {"loop:default"}}}}}}, "includes itself"},
        {{"demo:default"}, {manifest}, "defined twice"},
        {{{{"identifier", "demo:allow-a"}, {"allow", {{{"url", "https://{{nowhere}}/*"}}}}}}, {}, "unknown placeholder"},
    };
    for (const auto& b : broken) {
        auto result = resolve(b.permissions, b.extra);
        ASSERT_FALSE(result.ok()) << b.error;
        EXPECT_NE(result.error().text.find(b.error), std::string::npos) << result.error().text;
    }
}

TEST(PolicyResolver, DeploymentHostsCannotWidenAScope) {
    // An https origin keeps its port as host:port, a trailing slash is dropped, and a bare host is
    // taken as it is. The refused forms are http, a path, wildcards, user info, an empty setting
    // and a scheme with no host.
    EXPECT_EQ(deployment_host("https://127.0.0.1:47443").value(), "127.0.0.1:47443");
    EXPECT_EQ(deployment_host("https://files.example.com/").value(), "files.example.com");
    EXPECT_EQ(deployment_host("api.example.com").value(), "api.example.com");
    for (const char* bad : {"http://api.example.com", "https://api.example.com/v1", "https://*.example.com", "*",
                            "https://user@api.example.com", "", "https://"})
        EXPECT_FALSE(deployment_host(bad).ok()) << bad;
}

}  // namespace
}  // namespace velmo
