#pragma once
// Everything the program knows about itself, built once at start and read-only afterwards.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/assets.h"
#include "platform/json.h"
#include "platform/policy/access_policy.h"
#include "platform/window_icon.h"

namespace velmo {

struct UpdaterSettings {
    std::vector<std::string> endpoints;
    std::string pubkey;  // base64 of the minisign public-key file
    Json to_json() const;
};

struct BuiltInConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::string dev_url;
    std::string frontend_dist;
    std::vector<std::string> bundle_icons;
    std::string minimum_system_version;
    UpdaterSettings updater;
};

struct SemanticVersion {
    unsigned major = 0, minor = 0, patch = 0;
    std::string text() const;
};

struct PackageIdentity {
    std::string name;
    SemanticVersion version;
    std::string authors;
    std::string description;
    std::string package_name;
};

struct AppContext {
    BuiltInConfig config;
    PackageIdentity package;
    const AssetTable* assets = nullptr;
    WindowIcon icon;
    // Shared so that services can keep it while the context itself is moved.
    std::shared_ptr<const AccessPolicy> access_policy;
};

AppContext build_app_context();
// The body of the start-up thread: builds the context for the waiting main thread.
AppContext context_thread_main();

}  // namespace velmo
