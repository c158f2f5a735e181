#pragma once
// The self-updater: asks the update endpoint for a newer release, downloads its package, checks
// the package's minisign signature and installs it. Platform-neutral; the service is registered
// by the shell, tests register fakes. Every method blocks and is safe from any thread but the
// main thread.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace velmo {

// A newer release offered by the endpoint.
struct AvailableRelease {
    std::string version;       // semantic version, without a leading "v"
    std::string download_url;  // the package
    std::string signature;     // base64 of the package's minisign signature file
    std::string notes;
    std::string pub_date;
};

class Updater {
public:
    virtual ~Updater() = default;
    // One request to the endpoint; nothing when it offers nothing newer than this program.
    virtual Result<std::optional<AvailableRelease>> check_for_release() = 0;
    // The whole package, in memory.
    virtual Result<std::string> download(const AvailableRelease& release) = 0;
    // Fails unless the package carries the release's signature by the built-in key.
    virtual Result<void> verify(const AvailableRelease& release, std::string_view package) = 0;
    // Unpacks a verified package of `release` and replaces the installed program with it.
    virtual Result<void> install(const AvailableRelease& release, std::string_view package) = 0;
};

// Prepares an updater from the built-in updater settings; fails when they are unusable.
class UpdaterService {
public:
    virtual ~UpdaterService() = default;
    virtual Result<std::shared_ptr<Updater>> prepare() = 0;
};

}  // namespace velmo
