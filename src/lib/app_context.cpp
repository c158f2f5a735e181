/*
 * Builds the AppContext once at start. It copies the compile-time config values into strings and
 * parses the version into numbers. It also draws the window icon pixel by pixel and wraps the
 * built-in access policy in a shared pointer. The start-up thread runs context_thread_main, which
 * only returns this build.
 */
#include "lib/app_context.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app_config.h"

namespace velmo {

Json UpdaterSettings::to_json() const {
    // Endpoints and key come from the built config; the Windows install mode is taken straight
    // from the compile-time config.
    return Json{{"endpoints", endpoints}, {"pubkey", pubkey}, {"windows", {{"installMode", config::updater_install_mode}}}};
}

std::string SemanticVersion::text() const {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

namespace {

SemanticVersion parse_version(std::string_view text) {
    SemanticVersion version;
    // Needs three unsigned numbers separated by dots; sscanf stops after the third, so trailing
    // text such as "1.2.3-beta" still counts as 3 matches. A version that fails to parse aborts
    // the program instead of running as 0.0.0.
    if (std::sscanf(std::string(text).c_str(), "%u.%u.%u", &version.major, &version.minor, &version.patch) != 3) {
        std::fprintf(stderr, "built-in version does not parse: %.*s\n", int(text.size()), text.data());
        std::abort();
    }
    return version;
}

// A rounded square in the brand colour with a light page mark; drawn once at start.
WindowIcon draw_icon() {
    WindowIcon icon{};
    constexpr int n = WindowIcon::size;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            std::uint8_t* px = &icon.rgba[(y * n + x) * 4];
            // dx and dy measure how far the pixel lies outside the inner rectangle from 4 to n-5
            // on each axis; a pixel is kept when that distance is within radius 4 (squared 16),
            // which rounds the corners. For x=0, y=0: dx=dy=4, 16+16=32 > 16, so that corner pixel
            // is transparent.
            int dx = std::max({4 - x, x - (n - 5), 0}), dy = std::max({4 - y, y - (n - 5), 0});
            bool inside = dx * dx + dy * dy <= 16;
            // The page mark is a fixed block 12 pixels wide and 16 tall; it changes only the
            // colour, and the alpha still comes from the rounded square.
            bool page = x >= 10 && x <= 21 && y >= 8 && y <= 23;
            px[0] = page ? 0xff : 0x2f;
            px[1] = page ? 0xff : 0x6f;
            px[2] = page ? 0xff : 0xeb;
            px[3] = inside ? 0xff : 0x00;
        }
    }
    return icon;
}

}  // namespace

AppContext build_app_context() {
    AppContext context;
    context.config.product_name = std::string(config::product_name);
    context.config.version = std::string(config::version);
    context.config.identifier = std::string(config::identifier);
    context.config.dev_url = std::string(config::dev_url);
    context.config.frontend_dist = "../dist";
    context.config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                                   "icons/icon.ico"};
    context.config.minimum_system_version = "10.13";
    context.config.updater.endpoints = {std::string(config::service_origin) + std::string(config::update_endpoint_path)};
    context.config.updater.pubkey = std::string(config::updater_pubkey);

    context.package.name = context.config.product_name;
    // Parsed from the same config::version string that was copied into config.version above, so
    // the two versions cannot disagree.
    context.package.version = parse_version(config::version);
    context.package.authors = std::string(config::authors);
    context.package.description = std::string(config::description);
    context.package.package_name = std::string(config::package_name);

    // Stores the address of the embedded table, not a copy of it.
    context.assets = &embedded_assets();
    context.icon = draw_icon();
    context.access_policy = std::make_shared<const AccessPolicy>(built_in_access_policy());
    return context;
}

AppContext context_thread_main() { return build_app_context(); }

}  // namespace velmo
