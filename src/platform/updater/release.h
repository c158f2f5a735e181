#pragma once
// The update endpoint's URL and answers.
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "platform/updater.h"
#include "platform/updater/semver.h"

namespace velmo {

struct EndpointValues {
    std::string target;           // "linux"
    std::string arch;             // "x86_64"
    std::string current_version;  // "1.0.0"
};

// Replaces "{{target}}", "{{arch}}" and "{{current_version}}", also percent-encoded, in the URL.
std::string expand_endpoint(std::string_view url, const EndpointValues& values);

// Reads the endpoint's answer: 204 or a release not newer than `current` is nothing; another 2xx
// status carries the release (flat, or under "platforms" by "<target>-<arch>"); anything else,
// or a release without its URL and signature, is an error.
Result<std::optional<AvailableRelease>> parse_release_answer(int status, std::string_view body, const SemVer& current,
                                                            std::string_view platform_key);

}  // namespace velmo
