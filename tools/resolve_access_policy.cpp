// Build-time resolver of the access policy: reads the capability and the permission manifests in
// config/, resolves them with the deployment's hosts and writes the C++ source of
// built_in_access_policy(). Usage:
//   resolve_access_policy --config <dir> --out <file.cpp> [--host name=https://host[:port]]...
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/policy/policy_resolver.h"

namespace fs = std::filesystem;
using namespace velmo;

namespace {

// Prints the message to stderr with the tool's name in front and exits with status 1, so callers
// never continue after a failure.
[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "resolve_access_policy: %s\n", message.c_str());
    std::exit(1);
}

Json read_json(const fs::path& file) {
    std::ifstream in(file);
    if (!in) fail("cannot read " + file.string());
    // The third argument turns off exceptions, so invalid JSON yields a discarded value instead of
    // throwing.
    Json value = Json::parse(in, nullptr, false);
    if (value.is_discarded()) fail(file.string() + " is not valid JSON");
    return value;
}

// A missing folder gives an empty list. Files are sorted so the manifests are read in a fixed
// order, whatever order the directory listing returns.
std::vector<Json> read_folder(const fs::path& folder) {
    std::vector<fs::path> files;
    if (fs::is_directory(folder))
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.is_regular_file() && entry.path().extension() == ".json") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<Json> values;
    for (const auto& file : files) values.push_back(read_json(file));
    return values;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path config, out;
    PolicySources sources;
    // Every option takes exactly one value, so `i` moves forward twice per option, and a trailing
    // option with no value fails.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (i + 1 >= argc) fail("missing value after " + arg);
        std::string value = argv[++i];
        if (arg == "--config") {
            config = value;
        } else if (arg == "--out") {
            out = value;
        } else if (arg == "--host") {
            size_t eq = value.find('=');
            if (eq == std::string::npos) fail("--host takes name=value");
            auto host = deployment_host(value.substr(eq + 1));
            if (!host) fail(host.error().text);
            sources.hosts[value.substr(0, eq)] = host.value();
        } else {
            fail("unknown argument " + arg);
        }
    }
    if (config.empty() || out.empty()) fail("usage: --config <dir> --out <file.cpp> [--host name=value]...");

    sources.platform_manifests = read_folder(config / "permissions");
    sources.program_manifests = read_folder(config / "program-permissions");
    auto capabilities = read_folder(config / "capabilities");
    // Zero files, a missing folder, or two or more .json files all fail.
    if (capabilities.size() != 1) fail("config/capabilities must hold exactly one capability");
    sources.capability = capabilities.front();

    auto resolved = resolve_access_policy(sources);
    if (!resolved) fail(resolved.error().text);
    const std::string code = policy_source_code(resolved.value().policy);

    // Rewrite only on change, so an unchanged policy does not rebuild the core.
    std::stringstream existing;
    // If the output file does not exist yet, `existing` stays empty, so the new code differs from
    // it and is written.
    if (std::ifstream current(out); current) existing << current.rdbuf();
    if (existing.str() != code) {
        std::ofstream file(out, std::ios::trunc);
        file << code;
        // The stream is checked after writing, so failures when opening and when writing both end
        // the tool.
        if (!file) fail("cannot write " + out.string());
    }
    // The catalogue counts come from the platform manifests and are only printed, next to the
    // number of allowed commands.
    const auto& stats = resolved.value().platform_catalogue;
    std::printf("access policy: %zu commands allowed; catalogue of %zu manifests, %zu commands, %zu permissions\n",
                resolved.value().policy.allowed_commands.size(), stats.manifests, stats.commands, stats.permissions);
    return 0;
}
